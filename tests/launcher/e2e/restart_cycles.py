#!/usr/bin/env python3
"""Crash/restart cycles of the launcher, to catch a rare start-up hang:

  restart_cycles.py CYCLES OUT_DIR [STALL_SECONDS]

Runs inside tools/wine/session.sh with VELLOMO_BUILD_DIR, VELLOMO_SOURCE_DIR
and VELLOMO_EMULATOR set as for the end-to-end tests. The launcher's page
makes the test game core crash the launcher a second after it has loaded;
the crash handler starts the crash reporter, whose countdown starts the
launcher again, whose page crashes it again, and so on. A cycle is counted
when a launcher's game core has started and its page has loaded (game core
event 4).

When nothing moves (no new game-core journal line) for STALL_SECONDS
(default 120), the hang is recorded in OUT_DIR/stall-<n>/: Wine's process
list, every thread's backtrace of each process of the session (winedbg "bt
all"), the launcher's log and the journal's tail. Then every launcher and
reporter process is ended and a launcher started again, and the run goes
on. OUT_DIR/progress.txt gets a line per cycle, OUT_DIR/summary.txt the
result.
"""

import os
import shutil
import subprocess
import sys
import time

import launcher_harness as h

PAGE = 'setTimeout(function () { WenroApp.JSNotifyCppFunc("crash_launcher"); }, 1000);'
# "bt all" walks every thread of every process of the session: minutes.
WINEDBG_TIMEOUT = 600


def winedbg(command, out_path):
    """One winedbg command in the session; its output to out_path."""
    with open(out_path, "wb") as out:
        try:
            subprocess.run([h.EMULATOR, "winedbg", "--command", command], stdout=out, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=WINEDBG_TIMEOUT, check=False)
        except subprocess.TimeoutExpired:
            out.write(b"\n(winedbg did not end within its bound)\n")


def record_stall(launcher, folder):
    os.makedirs(folder, exist_ok=True)
    winedbg("info proc", os.path.join(folder, "processes.txt"))
    winedbg("bt all", os.path.join(folder, "backtraces.txt"))
    with open(os.path.join(folder, "launcher.log"), "w", encoding="latin-1") as f:
        f.write(launcher.log())
    with open(os.path.join(folder, "journal-tail.txt"), "w") as f:
        f.write("\n".join(launcher.journal()[-80:]) + "\n")
    for name in os.listdir(launcher.run):
        if name.startswith("wine-"):
            shutil.copy(os.path.join(launcher.run, name), folder)


def main():
    cycles = int(sys.argv[1])
    out = os.path.abspath(sys.argv[2])
    stall_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 120.0
    os.makedirs(out, exist_ok=True)
    progress = open(os.path.join(out, "progress.txt"), "a", buffering=1)
    launcher = h.Launcher("cycles", page_script=PAGE)
    stalls = []
    began = time.time()
    try:
        launcher.start()
        seen_lines = 0
        last_move = time.time()
        done = 0
        while done < cycles:
            journal = launcher.journal()
            if len(journal) != seen_lines:
                seen_lines = len(journal)
                last_move = time.time()
                loaded = sum(1 for line in journal if line == "event 4 0")
                if loaded != done:
                    done = loaded
                    progress.write("%s cycle %d (%.0f s)\n" % (time.strftime("%H:%M:%S"), done, time.time() - began))
            elif time.time() - last_move > stall_seconds:
                folder = os.path.join(out, "stall-%d" % (len(stalls) + 1))
                progress.write("%s STALL after cycle %d; recorded in %s\n" % (time.strftime("%H:%M:%S"), done,
                                                                               folder))
                record_stall(launcher, folder)
                stalls.append((done, folder))
                for exe in (h.EXE, "Mervane.exe"):
                    launcher.probe("kill", exe)
                launcher.start()
                last_move = time.time()
            time.sleep(1)
    finally:
        summary = "cycles: %d in %.0f s; stalls: %d %s\n" % (done, time.time() - began, len(stalls), stalls)
        with open(os.path.join(out, "summary.txt"), "w") as f:
            f.write(summary)
        progress.write(summary)
        with open(os.path.join(out, "launcher.log"), "w", encoding="latin-1") as f:
            f.write(launcher.log())
        for exe in (h.EXE, "Mervane.exe"):
            launcher.probe("kill", exe)
        launcher.page.close()
        launcher.services.close()
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
