#!/usr/bin/env python3
"""The layering check finds includes planted across the layers in a small
tree of its own, in every spelling, and leaves system headers alone.

    tests/tools/check_layers_test.py
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_layers  # noqa: E402


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


# Headers every planted tree has, so that includes of them resolve.
TREE = {
    "base/string_w.h": "#pragma once\n",
    "base/process.h": "#pragma once\n",
    "ui/core/ControlUI.h": '#pragma once\n#include "base/string_w.h"\n',
    "engine/include/cef_app.h": "#pragma once\n",
}


class CheckLayersTest(unittest.TestCase):
    def test_planted_includes(self):
        # (why, file, its text, the faults expected: each the text after
        # "file:line: ").
        rows = [
            ("an angle include up the layers, in a header no source compiles",
             "base/holder.h", "#include <ui/core/ControlUI.h>\n",
             ['base -> ui/core (<ui/core/ControlUI.h>)']),
            ("the same with spaces inside the directive",
             "base/holder.h", "  #  include   <ui/core/ControlUI.h>  // note\n",
             ['base -> ui/core (<ui/core/ControlUI.h>)']),
            ("a quoted include up the layers",
             "base/holder.h", '#include "ui/core/ControlUI.h"\n',
             ['base -> ui/core ("ui/core/ControlUI.h")']),
            ("a relative include up the layers",
             "base/holder.cpp", '#include "../ui/core/ControlUI.h"\n',
             ['base -> ui/core ("../ui/core/ControlUI.h")']),
            ("an engine API header in angle brackets from a folder that does not link it",
             "base/holder.cpp", "#include <include/cef_app.h>\n",
             ['base -> engine/include (<include/cef_app.h>)']),
            ("system headers are not the tree's",
             "base/holder.cpp", "#include <windows.h>\n#include <string>\n#include <gtest/gtest.h>\n", []),
            # <process.h> is the C runtime's, though the tree has a
            # base/process.h: only a path from the tree's root counts.
            ("a system header named like a file of another folder",
             "ui/core/holder.cpp", "#include <process.h>\n", []),
            ("includes down the layers pass in both spellings",
             "ui/core/holder.cpp", '#include <base/string_w.h>\n#include "base/process.h"\n', []),
            ("a folder missing from the table",
             "unlisted/holder.cpp", "#include <windows.h>\n",
             ["its folder has no entry in tools/check_layers.py"]),
        ]
        for why, path, text, expected in rows:
            with self.subTest(why):
                with tempfile.TemporaryDirectory() as root:
                    plant(root, TREE)
                    plant(root, {path: text})
                    faults = check_layers.check(root)
                    prefix = path + ":"
                    self.assertEqual([f.split(": ", 1)[1] for f in faults if f.startswith(prefix)], expected)
                    self.assertEqual([f for f in faults if not f.startswith(prefix)], [],
                                     "the tree's own headers are within the layers")

    def test_fault_names_file_and_line(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, TREE)
            plant(root, {"base/holder.h": "#pragma once\n\n#include <ui/core/ControlUI.h>\n"})
            self.assertEqual(check_layers.check(root),
                             ["base/holder.h:3: base -> ui/core (<ui/core/ControlUI.h>)"])


if __name__ == "__main__":
    unittest.main()
