#!/usr/bin/env python3
"""Runs the README's demo command briefly (tools/demo.sh --no-build
--seconds 2 --screenshot ...) and checks that the launcher window came up,
the page's first message made its round trip, and the screenshot shows the
window."""

import os
import subprocess
import sys
import tempfile


def main():
    source = os.environ["VELLOMO_SOURCE_DIR"]
    build = os.environ["VELLOMO_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="demo-check-")
    shot = os.path.join(folder, "demo.png")
    log = os.path.join(folder, "demo.log")
    env = dict(os.environ, VELLOMO_BUILD_DIR=build)
    with open(log, "w") as out:
        rc = subprocess.call(["bash", os.path.join(source, "tools", "demo.sh"), "--no-build", "--seconds", "2",
                              "--screenshot", shot], env=env, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, timeout=280)
    with open(log) as f:
        text = f.read()
    problems = []
    if rc != 0:
        problems.append("demo.sh exited %d" % rc)
    if "screenshot: " + shot not in text:
        problems.append("no screenshot path printed")
    if "window up:  Width: 1104  Height: 684" not in text:
        problems.append("the window did not come up at its size")
    if 'reply 1002 {"bus":"page_ready_reply","data":[1,"demo"]}' not in text:
        problems.append("the page's first message made no round trip")
    if os.path.exists(shot):
        size = subprocess.run(["identify", "-format", "%w %h %k", shot], capture_output=True, text=True).stdout
        width, height, colours = size.split()
        # The demo page draws panels, buttons and text: many colours, not a
        # blank or black window.
        if (width, height) != ("1104", "684") or int(colours) < 8:
            problems.append("screenshot %s" % size)
    else:
        problems.append("no screenshot file")
    if problems:
        print("FAILED: " + "; ".join(problems))
        print(text)
        return 1
    print("PASSED: demo window up and shot (%s)" % shot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
