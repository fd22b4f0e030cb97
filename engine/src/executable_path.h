// The running executable's path at its real length, and the form of a long
// path that process start takes.
#pragma once

#include <string>

namespace engine {

// The full path of the running executable, whatever its length; empty when
// the system cannot tell.
std::wstring ExecutablePath();

// The folder of the running executable with a trailing backslash; empty
// when the system cannot tell.
std::wstring ExecutableFolder();

// The path as CreateProcessW takes it: itself when shorter than MAX_PATH
// characters, otherwise its short (8.3) form; the path itself when the
// volume has no short form that fits (process start then refuses it).
std::wstring StartablePath(const std::wstring& path);

}  // namespace engine
