// File and folder helpers of the launcher.
#pragma once

#include <string>
#include <vector>

namespace ppx {

// Creates every folder of the path up to its last backslash (the text after
// it is a file name and is not created). See base::CreateDirectories.
bool CreateDirectoryPath(const wchar_t* path);

// folder + name of every file (not folder) in folder whose name begins with
// prefix (case-sensitive), in the order the system lists them; empty when
// the folder cannot be listed. folder ends with a backslash.
std::vector<std::wstring> FindFilesWithPrefix(const std::wstring& folder, const std::wstring& prefix);

}  // namespace ppx
