#!/usr/bin/env python3
"""Runs the README's demo command (tools/demo.sh --no-build ...) and checks
what a newcomer sees:

  demo_check.py window | crash

window: a brief run (--seconds 2): the launcher window comes up at its size,
the page's first message makes its round trip, the screenshot shows the
window, and the run's logs are kept after its folder is gone.

crash: the page's "Crash the game core" button is pressed once
(VELLOMO_DEMO_PRESS): the launcher crashes, the crash handler writes a dump,
the crash reporter starts the launcher again and its page loads again. The
restarted launcher is then used through its tray: its page presses "Close to
the tray" (the second page's press), a real click on the tray icon brings
the window back, and a real click on the tray menu's Exit ends the launcher:
the demo must end then, long before its --seconds."""

import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.environ["VELLOMO_SOURCE_DIR"]
BUILD = os.environ["VELLOMO_BUILD_DIR"]
PROBE = os.path.join(BUILD, "tests", "launcher", "e2e", "win_probe.exe")
WINE64 = os.environ.get("WINE64", "/usr/lib/wine/wine64")
MAIN_CLASS = "VellomoClass_2021"
MENU_CLASS = "DovraMenuWnd"


class Demo:
    """demo.sh in the background, its output collected line by line."""

    def __init__(self, folder, args, env_extra):
        self.folder = folder
        self.log = os.path.join(folder, "demo.log")
        self.logs = os.path.join(folder, "logs")
        env = dict(os.environ, VELLOMO_BUILD_DIR=BUILD, **env_extra)
        self.lines = []
        self.lock = threading.Lock()
        self.started = time.time()
        self.process = subprocess.Popen(
            ["bash", os.path.join(SOURCE, "tools", "demo.sh"), "--no-build", "--logs", self.logs] + args,
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
            errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        with open(self.log, "w") as out:
            for line in self.process.stdout:
                out.write(line)
                out.flush()
                with self.lock:
                    self.lines.append(line.rstrip("\n"))

    def text(self):
        with self.lock:
            return "\n".join(self.lines)

    def value(self, prefix):
        """The rest of the first output line that begins with prefix."""
        with self.lock:
            for line in self.lines:
                if line.startswith(prefix):
                    return line[len(prefix):]
        return None

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
            return None


def wait_for(what, predicate, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out after %d s waiting for %s" % (seconds, what))


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def check_window(problems):
    folder = tempfile.mkdtemp(prefix="demo-check-")
    shot = os.path.join(folder, "demo.png")
    demo = Demo(folder, ["--seconds", "2", "--screenshot", shot], {})
    rc = demo.wait(280)
    text = demo.text()
    if rc != 0:
        problems.append("demo.sh exited %s" % rc)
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
    # The run's folder is gone; its logs are kept where it said.
    if "logs: " + demo.logs not in text:
        problems.append("the logs' folder was not printed")
    if '"bus":"page_ready"' not in read(os.path.join(demo.logs, "vorlund.txt")):
        problems.append("the game core's journal was not kept")
    if " Start." not in read(os.path.join(demo.logs, "launcher-logs", "Vellomo.log")):
        problems.append("the launcher's log was not kept")
    prefix = demo.value("wine prefix: ")
    if prefix and os.path.exists(prefix):
        problems.append("the run's folder was left behind")
    return text


class Probe:
    """win_probe inside the demo's own Wine prefix (its windows, its input)."""

    def __init__(self, prefix, folder):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all")
        self.out = os.path.join(folder, "probe.json")

    def __call__(self, *args):
        if os.path.exists(self.out):
            os.remove(self.out)
        subprocess.run([WINE64, PROBE, "--out", "Z:" + self.out.replace("/", "\\")] + [str(a) for a in args],
                       env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        try:
            with open(self.out) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def wait_window(self, what, seconds, class_name, title=None, **state):
        def ready():
            w = self("window", class_name, *([title] if title else []))
            return w if w.get("found") and all(w.get(k) == v for k, v in state.items()) else None
        return wait_for(what, ready, seconds)


def use_the_tray(probe):
    """The restarted launcher's page presses its "Close to the tray"; then a
    click on the tray icon brings the window back and the tray menu's Exit
    ends the launcher, each a real click, as a user's."""
    tray = probe.wait_window("Wine's tray with the restarted launcher's icon", 20, "-", "Wine System Tray")
    icon = (tray["x"] + 8, tray["y"] + tray["h"] // 2)
    probe.wait_window("the page's close to the tray", 30, MAIN_CLASS, visible=0)
    probe("click", *icon)
    probe.wait_window("the tray icon to show the window again", 20, MAIN_CLASS, visible=1)
    # A menu that another window's activation closed at once is opened again.
    for attempt in range(3):
        probe("rclick", *icon)
        try:
            menu = probe.wait_window("the tray menu", 10, MENU_CLASS, visible=1)
            break
        except AssertionError:
            if attempt == 2:
                raise
    # Shown first and placed at the cursor a moment later: Exit is the
    # lower item.
    menu = probe.wait_window("the tray menu at the cursor", 10, MENU_CLASS, visible=1, x=icon[0])
    probe("click", menu["x"] + 20, menu["y"] + menu["h"] - 16)


def check_crash(problems):
    folder = tempfile.mkdtemp(prefix="demo-check-")
    shot = os.path.join(folder, "demo.png")
    demo = Demo(folder, ["--seconds", "240", "--screenshot", shot], {"VELLOMO_DEMO_PRESS": "btn_crash,btn_tray"})
    try:
        prefix = wait_for("the demo's Wine prefix", lambda: demo.value("wine prefix: "), 120)
        journal = os.path.join(os.path.dirname(prefix), "vorlund.txt")

        # The crash request, then the launcher's second start with its page.
        def restarted():
            lines = read(journal).splitlines()
            crash = [i for i, l in enumerate(lines) if '{"bus":"crash_launcher"' in l]
            return crash and any(l.startswith("event 4 ") for l in lines[crash[0]:])

        wait_for("the launcher's restart after the crash", restarted, 150)
        use_the_tray(Probe(prefix, folder))
    except AssertionError as e:
        problems.append(str(e))
    closed_at = time.time()
    rc = demo.wait(280 - (time.time() - demo.started))
    text = demo.text()
    if rc is None:
        problems.append("demo.sh did not end")
    elif rc != 0:
        problems.append("demo.sh exited %d" % rc)
    elif time.time() - closed_at > 60:
        problems.append("demo.sh ended %d s after the launcher" % (time.time() - closed_at))
    if "the launcher has ended" not in text:
        problems.append("the demo did not see the launcher end")
    journal = read(os.path.join(demo.logs, "vorlund.txt"))
    if len(re.findall(r"^start context=", journal, re.M)) < 2:
        problems.append("the game core was not started again")
    log = read(os.path.join(demo.logs, "launcher-logs", "Vellomo.log"))
    if "DumperReport Start:" not in log:
        problems.append("the launcher's log has no crash dump line")
    if "DlgMain::OnExitApp" not in log:
        problems.append("the launcher was not ended by the tray menu's Exit")
    if "Vellomo.exe._" not in read(os.path.join(demo.logs, "dumps.txt")):
        problems.append("no crash dump was listed")
    return text + "\n--- game core journal ---\n" + journal


def main():
    scenario = sys.argv[1] if len(sys.argv) > 1 else "window"
    problems = []
    text = {"window": check_window, "crash": check_crash}[scenario](problems)
    if problems:
        print("FAILED: " + "; ".join(problems))
        print(text)
        return 1
    print("PASSED: demo %s" % scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
