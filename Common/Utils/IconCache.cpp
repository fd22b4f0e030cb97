/*
 * Looks an icon up by its path and loads it from the file on a miss.
 */
#include "Common/Utils/IconCache.h"

#include <map>
#include <string>

namespace ppx {

namespace {

// Integer division drops the remainder after the 15 is added: 32 stays 32, 33 becomes 48.
int RoundUpTo16(int value) { return (value + 15) / 16 * 16; }

}  // namespace

HICON LoadCachedIcon(const base::StringW& path) {
  // The map has no lock, which is why calls must stay on one thread.
  static std::map<std::wstring, HICON> cache;
  const std::wstring key = path.ToStdWString();
  const auto found = cache.find(key);
  if (found != cache.end() && found->second != nullptr) return found->second;
  // A file is loaded by name alone: no module instance is involved.
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.GetData(), IMAGE_ICON,
                                             RoundUpTo16(GetSystemMetrics(SM_CXICON)),
                                             RoundUpTo16(GetSystemMetrics(SM_CYICON)), LR_LOADFROMFILE));
  if (icon != nullptr) cache[key] = icon;
  return icon;
}

}  // namespace ppx
