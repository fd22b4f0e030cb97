/*
 * Scans linearly and stops at the first match, so a miss compares against the whole list.
 */
#include "ui/core/StringList.h"

namespace Dovra {

bool StringListContains(const std::vector<StringW>& list, const StringW& text, bool ignoreCase) {
  for (const StringW& item : list) {
    if (ignoreCase ? item.CompareNoCase(text) == 0 : item.Compare(text) == 0) return true;
  }
  return false;
}

}  // namespace Dovra
