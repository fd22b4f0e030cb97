// Paths of any length for the functions that stop at MAX_PATH characters.
//
// A program folder may be longer than the classic limit allows once its
// files are named inside it. The file functions (CreateFileW,
// CreateDirectoryW, GetFileAttributesW) take such a path in its "\\?\" form;
// process start, library load and the INI file functions take none of the
// long forms, only the short (8.3) one, which the volume may or may not
// keep.
#pragma once

#include <string>

namespace ppx {
namespace base {

// True when the functions limited to MAX_PATH characters take the path as
// it is: shorter than MAX_PATH, terminator included.
bool FitsMaxPath(const std::wstring& path);

// The path for a function limited to MAX_PATH characters (CreateProcessW,
// LoadLibraryW, the INI file functions): the path itself when it fits;
// otherwise its short form, built from the longest part of it that exists,
// so a file that is still to be created keeps its own name. The path as it
// is (made absolute) when the volume has no short names or it still does not
// fit: the caller's function then refuses it, and FitsMaxPath of the result
// tells beforehand.
std::wstring PathForMaxPathApi(const std::wstring& path);

// The path for the file functions that take the "\\?\" form: that form of
// an absolute path of MAX_PATH characters or more ("\\?\UNC\" for a share),
// with "." and ".." steps resolved; the path itself otherwise.
std::wstring ExtendedLengthPath(const std::wstring& path);

}  // namespace base
}  // namespace ppx
