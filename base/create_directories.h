// Creating the folders of a path.
#pragma once

namespace ppx {
namespace base {

// Creates every folder of the path up to its last backslash; the text after
// it is taken for a file name and not created ("C:\a\b\c.txt" creates C:\a
// and C:\a\b). The root (drive, or \\server\share of a UNC path) is never
// created. False for a null path, when a part exists as a file, or when a
// folder cannot be created.
bool CreateDirectories(const wchar_t* path);
// The same for an ANSI-code-page path.
bool CreateDirectoriesA(const char* path);

}  // namespace base
}  // namespace ppx
