#!/usr/bin/env python3
"""Checks that every #include of the tree stays within the layers.

    tools/check_layers.py [repository]

Each folder of the table below may include headers of its own and of the
folders the build lets it see: those it links (DEPS), and through them what
those link publicly. The table mirrors the CMake links; the build enforces
the same edges with an include folder per target (cmake/VellomoTargets.cmake),
but a relative include ("../../launcher/UI/PageUrl.h") would slip past the
compiler, so would any include in a header that no source of its own folder
compiles, and a folder left out of the table would go unchecked: this check
catches them. Both spellings are read: #include <ui/core/ControlUI.h> reaches
the tree through the same include folders as the quoted form. An angle
include that names no file of the tree (<windows.h>, <string>) is a system
header and is not looked at. Prints each include the table does not allow as
file:line: folder -> folder ("header") and exits with 1.
"""

import os
import re
import sys

# folder: (public deps, private deps). A public dep's own public deps are
# seen too (a PUBLIC link in CMake); a private one's are not. A folder covers
# its subfolders unless they have an entry of their own.
LAYERS = {
    # The product.
    "base": ([], []),
    "base/net": (["base"], []),
    "Common/Utils": (["base", "base/net"], []),
    "ui/core": (["base"], []),
    "ui/controls": (["ui/core"], []),
    # The engine: its API headers, included as "include/cef_app.h", stand
    # alone; the core sees its page library.
    "engine/include": ([], []),
    "engine/page": ([], []),
    "engine/src": (["engine/include", "engine/page"], []),
    "engine/wrapper": (["engine/include"], []),
    "browser/src": (["engine/include"], ["base", "Common/Utils"]),
    "launcher/Logic": (["Common/Utils", "base"], []),
    # The launcher's windows and start-up (launcher/ and launcher/UI).
    "launcher": (["launcher/Logic", "ui/core", "ui/controls", "browser/src"], []),
    "crashreport": (["base", "ui/controls"], []),
    # Tests: each folder sees what its programs link and the shared helpers,
    # whose own deps it does not get from them.
    "tests/support": ([], ["Common/Utils", "ui/core", "engine/include"]),
    "tests/base": ([], ["base", "tests/support"]),
    "tests/Common/Utils": ([], ["Common/Utils", "tests/support"]),
    "tests/ui/core": ([], ["ui/core", "tests/support"]),
    "tests/ui/controls": ([], ["ui/controls", "tests/support"]),
    "tests/engine": ([], ["engine/src", "tests/support"]),
    "tests/browser": ([], ["browser/src", "ui/core", "Common/Utils", "tests/support"]),
    "tests/launcher": ([], ["launcher", "tests/support"]),
    "tests/crashreport": ([], ["crashreport", "tests/support"]),
    # engine/src: the resource scan's benchmark measures the engine's own
    # function, as its tests do.
    "bench": ([], ["Common/Utils", "ui/controls", "engine/page", "engine/src", "engine/include", "tests/support"]),
}

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp", ".rc")
# The quoted and the angle-bracket spelling; group 1 is the opening mark.
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# The engine's API headers are included from their own include folder.
ENGINE_ROOT = "engine"


def folder_of(path):
    """The table's folder that holds |path| (repository-relative, with /)."""
    best = None
    for folder in LAYERS:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def public_closure(folder, seen):
    if folder in seen:
        return
    seen.add(folder)
    for dep in LAYERS[folder][0]:
        public_closure(dep, seen)


def allowed_folders(folder):
    public, private = LAYERS[folder]
    seen = {folder}
    for dep in public + private:
        public_closure(dep, seen)
    return seen


def resolve(repo, including, header, quoted=True):
    """The repository path of the header that |including| reaches with
    #include "header" (quoted) or #include <header>, or None for a header
    from outside the tree. Only the quoted form looks beside the including
    file first, as the compiler does."""
    candidates = [
        os.path.normpath(header),
        os.path.normpath(os.path.join(ENGINE_ROOT, header)),
    ]
    if quoted:
        candidates.insert(0, os.path.normpath(os.path.join(os.path.dirname(including), header)))
    for candidate in candidates:
        if not candidate.startswith("..") and os.path.isfile(os.path.join(repo, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def sources(repo):
    for top, dirs, files in os.walk(repo):
        rel_top = os.path.relpath(top, repo)
        # Build folders (which hold made sources) and hidden ones are not
        # the tree's.
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")


def check(repo):
    for folder, (public, private) in LAYERS.items():
        for dep in public + private:
            if dep not in LAYERS:
                return [f"tools/check_layers.py: {folder} links {dep}, which has no entry"]
    faults = []
    allowed = {folder: allowed_folders(folder) for folder in LAYERS}
    for path in sorted(sources(repo)):
        folder = folder_of(path)
        if folder is None:
            faults.append(f"{path}: its folder has no entry in tools/check_layers.py")
            continue
        with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                mark, header = match.group(1), match.group(2)
                target = resolve(repo, path, header, quoted=mark == '"')
                if target is None:
                    continue
                target_folder = folder_of(target)
                if target_folder not in allowed[folder]:
                    spelled = f'"{header}"' if mark == '"' else f"<{header}>"
                    faults.append(f"{path}:{number}: {folder} -> {target_folder or '?'} ({spelled})")
    return faults


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(repo))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) across the layers", file=sys.stderr)
        return 1
    print("includes within the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
