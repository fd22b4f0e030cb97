// Search over a list of framework strings.
#pragma once

#include <vector>

#include "base/string_w.h"

namespace Dovra {

using ppx::base::StringW;

// True when some element equals text: case-insensitively (the C runtime's
// wide comparison) with ignoreCase, else code unit by code unit. False for
// an empty list.
bool StringListContains(const std::vector<StringW>& list, const StringW& text, bool ignoreCase);

}  // namespace Dovra
