#!/usr/bin/env python3
"""Launcher benchmarks, run by hand inside a Wine session:

  tools/wine/session.sh env VELLOMO_BUILD_DIR=$PWD/build/x86_64 VELLOMO_SOURCE_DIR=$PWD \\
      VELLOMO_EMULATOR=$PWD/tools/wine/emulator.sh python3 bench/bench_launcher.py [runs] [round trips]

1. Start-up to window shown (bench_launcher_start.exe), against a bare Win32
   program that only shows a window of the same size, in the same run.
2. Page -> game core -> page round trip: the page sends a business message,
   the test game core answers, the page's registered function sends the next
   one; the page times each with Date.now() and reports p50 and p99.
3. Exit to process end with a well-behaved test game core: the tray menu's
   exit item clicked, against the updater's quit message (the same close
   without the exit sequence), in alternating rounds.

Both use a private program folder with the loopback doubles.
"""

import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["VELLOMO_SOURCE_DIR"], "tests", "launcher", "e2e"))
import launcher_harness as h  # noqa: E402

ROUND_TRIP_PAGE = """
var times = [], count = %d, sent = 0;
function next() { sent = Date.now(); WenroApp.JSNotifyCppFunc("rt", times.length); }
WenroApp.RegisterCppNotifyCppFunc("rt_reply", function () {
  times.push(Date.now() - sent);
  if (times.length < count) { next(); return; }
  times.sort(function (a, b) { return a - b; });
  WenroApp.JSNotifyCppFunc("rt_done", times[Math.floor(count * 0.5)], times[Math.floor(count * 0.99)]);
});
setTimeout(next, 1000);
"""


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    trips = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    launcher = h.Launcher("bench", page_script=ROUND_TRIP_PAGE % trips)
    try:
        out = os.path.join(launcher.run, "start.txt")
        bench = os.path.join(h.BUILD, "bench", "bench_launcher_start.exe")
        subprocess.run([h.EMULATOR, bench, h.win_path(out), h.win_path(os.path.join(launcher.folder, h.EXE)),
                        str(runs)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1200, check=False)
        with open(out) as f:
            print(f.read(), end="")

        launcher.start()
        launcher.wait_window()
        done = launcher.wait_journal("the round trips", lambda l: '{"bus":"rt_done"' in l, 300)
        p50, p99 = re.search(r'"data":\[(\d+),(\d+)\]', done[0]).groups()
        print("page -> game core -> page round trip, %d trips:" % trips)
        print("  p50 %s ms, p99 %s ms" % (p50, p99))
        print_hops(launcher.log())
    finally:
        launcher.close()
    bench_exit(runs)
    return 0


LOG_STAMP = re.compile(r"\[\d+/\d+/\d+ (\d+):(\d+):(\d+):(\d+)\]")


def print_hops(log):
    """Splits each round trip at the launcher's two log lines (ms stamps):
    the worker's "Send Msg Count" just before VL_SendMsg, and "Notify JS"
    right after the page function was called on the UI thread."""
    marks = []
    for line in log.splitlines():
        stamp = LOG_STAMP.match(line)
        if not stamp:
            continue
        h_, m_, s_, ms_ = (int(x) for x in stamp.groups())
        at = ((h_ * 60 + m_) * 60 + s_) * 1000 + ms_
        if "Send Msg Count" in line:
            marks.append(("send", at))
        elif "Notify JS, business=rt_reply" in line:
            marks.append(("page", at))
    hops = {"worker -> game core -> UI thread -> page call": [], "page call -> renderer -> engine -> worker": []}
    for (k1, t1), (k2, t2) in zip(marks, marks[1:]):
        if k1 == "send" and k2 == "page":
            hops["worker -> game core -> UI thread -> page call"].append(t2 - t1)
        elif k1 == "page" and k2 == "send":
            hops["page call -> renderer -> engine -> worker"].append(t2 - t1)
    for name, times in hops.items():
        if not times:
            continue
        times.sort()
        print("  %-46s mean %.2f ms, p50 %d, p99 %d (log stamps, 1 ms steps)" % (
            name, statistics.mean(times), times[len(times) // 2], times[min(len(times) - 1, int(len(times) * 0.99))]))


def bench_exit(runs):
    import launcher_e2e as e  # noqa: E402
    launcher = h.Launcher("bench-exit")
    times = {"tray exit": [], "updater quit": []}
    try:
        for _ in range(runs):
            for how in times:
                process = launcher.start()
                e.wait_started(launcher)
                if how == "tray exit":
                    menu = e.open_tray_menu(launcher, 500, 400)
                    began = time.time()
                    launcher.probe("click", menu["x"] + 20, menu["y"] + menu["h"] - 16)
                else:
                    began = time.time()
                    launcher.post(0x857)
                process.wait(timeout=120)
                times[how].append(time.time() - began)
                h.wait_for("the launcher's processes to go", lambda: launcher.count() == 0, 30)
    finally:
        launcher.close()
    print("exit to process end, well-behaved game core, %d rounds:" % runs)
    for how, seconds in times.items():
        print("  %-12s median %.2f s (%.2f .. %.2f)" % (how, statistics.median(seconds), min(seconds), max(seconds)))


if __name__ == "__main__":
    sys.exit(main())
