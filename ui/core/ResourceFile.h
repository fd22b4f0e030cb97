// Reads the bytes of a resource file that the framework loads by name (an
// image, a font file): from the resource folder, or from the resource zip
// when one is set ('\' read as '/', names in any case); failing that, the
// name itself as a path.
#pragma once

#include <windows.h>

#include <vector>

#include "base/string_w.h"

namespace Dovra {

// Files and zip entries above this size are not resources of a UI (a large
// CJK font is about 20 MB): their size is refused before it is allocated.
constexpr DWORD kMaxResourceBytes = 256u << 20;

// True with the whole file in *bytes; false with *bytes empty when the name
// is empty, nothing of that name exists, it is empty or too large, or it
// cannot be read or unpacked (a line starting "Dovra: " says why for zip
// entries).
bool ReadResourceBytes(const ppx::base::StringW& name, std::vector<BYTE>* bytes);

}  // namespace Dovra
