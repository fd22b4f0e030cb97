#!/usr/bin/env python3
"""The crash loop end to end, from the launcher's program folder:

  crash_loop_e2e.py restart|close|renderer

The page asks the test game core to start Brevisk.exe (the cloud-save
program, a sleeping stand-in) and then sends the business message
"crash_launcher", on which the game core crashes the launcher. The crash
handler writes the mini-dump into bin\\crashreport\\dumps\\, records its name
in config.ini, ends the launcher's children except Brevisk and starts the
crash reporter, whose dialog shows. "restart": the launcher runs again after
the countdown. "close": the dialog's close button ends it without a restart.
"renderer": the engine's renderer sub-process (the launcher's executable,
with the same crash handler) faults while the page loads: it writes its own
dump and ends without starting the reporter; the launcher goes on.

  crash_loop_e2e.py long_folder

"long_folder": the program folder copied into a folder of 250 characters
(trailing backslash included): config.ini is read, the game core loads, and
the page, the crash, the dump, the reporter and its restart work as in
"restart". Where the system starts no program from a path that long (Wine
8, by any name), the launcher's renderer is refused: that is logged once
with the path, and the rest of the loop cannot be reached.

  crash_loop_e2e.py loop

"loop": a launcher that crashes at every start. The first two crashes are
restarted by the countdown; the third within two minutes shows the dialog
without the countdown: nothing restarts until the user presses the restart
button. The dumps folder keeps the newest ten dumps.

  crash_loop_e2e.py exit

"exit": a crash during the user's exit (the tray menu's exit, the game core
hung in event 6, a crash on one of its threads) writes its dump and starts
no reporter, so nothing brings the launcher back.

  crash_loop_e2e.py cycles [N]

"cycles": N crash cycles in a row (default 4): every launcher's page asks
for the crash soon after it loads; each crash must bring up a new reporter
dialog and then a running launcher again: the first by the dialog's
immediate-restart button (right after the crash, while the crashed launcher
may still be ending), the second by the countdown, the later ones, a crash
loop whose dialog has no countdown, by the button. A cycle that fails is
described, everything is ended and the launcher started afresh; the run
prints a summary and fails when any cycle did. Run by hand for many cycles
(inside a Wine session, as bench/bench_launcher.py is).
"""

import os
import re
import struct
import sys
import time
from collections import Counter

sys.path.insert(0, os.path.join(os.environ["VELLOMO_SOURCE_DIR"], "tests", "launcher", "e2e"))
import launcher_e2e  # noqa: E402
import launcher_harness as h  # noqa: E402
from launcher_harness import check, wait_for  # noqa: E402

REPORTER_CLASS = "CMervaneDlg"
WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0200, 0x0201, 0x0202
# The reporter's close cross: 13 by 13 at its top right, 8 pixels in.
CLOSE_POINT = (15 << 16) | 474

# The countdown button, centred with the close button in the dialog's
# seventh row: this point lies inside it for any product name that fits.
RESTART_NOW_POINT = (175 << 16) | 215

CRASH_PAGE = """
WenroApp.JSNotifyCppFunc("start_child", "Brevisk.exe --out NUL sleep 120");
setTimeout(function () { WenroApp.JSNotifyCppFunc("crash_launcher"); }, 1500);
"""


def read_dump(path):
    """The parts of a 64-bit mini-dump that tell whether it is whole: the
    thread ids with their stack ranges, the exception (thread, code, address,
    stack pointer) and the modules (name, base, size)."""
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) >= 32 and data[:4] == b"MDMP", "not a mini-dump (%d bytes)" % len(data))
    _, _, count, directory = struct.unpack_from("<4sIII", data, 0)
    dump = {"threads": {}, "modules": [], "exception": None}
    for i in range(count):
        kind, _, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == 3:  # ThreadListStream
            for t in range(struct.unpack_from("<I", data, rva)[0]):
                tid, _, _, _, _, stack_start, stack_size, _ = struct.unpack_from("<IIIIQQII", data, rva + 4 + 48 * t)
                dump["threads"][tid] = (stack_start, stack_size)
        elif kind == 4:  # ModuleListStream
            for m in range(struct.unpack_from("<I", data, rva)[0]):
                base, size, _, _, name_rva = struct.unpack_from("<QIIII", data, rva + 4 + 108 * m)
                length = struct.unpack_from("<I", data, name_rva)[0]
                name = data[name_rva + 4:name_rva + 4 + length].decode("utf-16-le")
                dump["modules"].append((name, base, size))
        elif kind == 6:  # ExceptionStream
            tid, _, code, _, _, address = struct.unpack_from("<IIIIQQ", data, rva)
            context_size, context_rva = struct.unpack_from("<II", data, rva + 160)
            rsp = struct.unpack_from("<Q", data, context_rva + 0x98)[0] if context_size >= 0x100 else 0
            dump["exception"] = (tid, code, address, rsp)
    return dump


def check_dump_whole(path, faulting_module):
    """Every thread, the crashing thread's stack around its stack pointer and
    an access violation inside faulting_module."""
    dump = read_dump(path)
    check(dump["exception"] is not None, "the dump has no exception stream")
    tid, code, address, rsp = dump["exception"]
    check(code == 0xC0000005, "exception code %x" % code)
    check(tid in dump["threads"], "the crashing thread %d is not among the dump's threads" % tid)
    start, size = dump["threads"][tid]
    check(size > 0 and start <= rsp < start + size, "the crashing thread's stack is not in the dump")
    inside = [n for n, base, size in dump["modules"] if base <= address < base + size]
    check(inside and inside[0].lower().endswith(faulting_module.lower()),
          "the exception address %x lies in %s" % (address, inside))
    return dump


def prepare_crash(launcher):
    h.shutil.copy(h.PROBE, os.path.join(launcher.folder, "Brevisk.exe"))
    with open(os.path.join(launcher.folder, "bin", "config.ini"), "w", newline="") as f:
        f.write("[APP]\r\nProduct=Kesto E2E\r\n")


def check_crashed_gone(counts):
    """The crashed launcher and its engine children are gone; the cloud-save
    program lives on. counts: processes by name as the dialog showed (the
    countdown starts a launcher again seconds later)."""
    check(counts.get(h.EXE) == 0, "launcher processes left: %s" % counts)
    check(counts.get("Brevisk.exe") == 1, "Brevisk.exe was ended (the process counts said %s)" % counts)


def crash(make, launcher=None, close_at_once=False):
    """Starts the launcher (unless given one already started) and lets the
    page crash it; returns the launcher once the reporter's dialog shows with
    its layout's size. With close_at_once, the dialog's close cross is
    clicked the moment it has that size."""
    started = launcher is not None
    if not started:
        launcher = make(page_script=CRASH_PAGE)
        prepare_crash(launcher)
    # The countdown restarts the launcher a few seconds after the dialog
    # shows, sooner than looks from here (a probe started each time) land on
    # a loaded machine: a probe started beforehand looks, or clicks, at once.
    if close_at_once:
        clicked = launcher.probe_started(
            "clickwhenshown", REPORTER_CLASS, 490, 224, CLOSE_POINT & 0xFFFF, CLOSE_POINT >> 16, 150)
    else:
        shown = launcher.probe_started("whenshown", REPORTER_CLASS, 490, 224, 150, h.EXE, "Brevisk.exe")
    if not started:
        launcher.start()
    launcher.wait_window(40)
    launcher.wait_journal("the crash request", lambda l: '{"bus":"crash_launcher"' in l, 30)
    crashed_at = time.monotonic()
    # Counted now: a restart comes seconds after the dialog, which may be
    # sooner than the checks below end on a loaded machine.
    launcher.attaches_at_crash = launcher.journal().count("attach")
    # The restarted launcher must not crash again.
    launcher.page.set_test_script("")

    if close_at_once:
        answer = clicked()
        check(answer.get("clicked") == 1, "the close cross was not clicked: %s" % answer)
        brevisk = launcher.probe("count", "Brevisk.exe").get("count")
        check_crashed_gone({h.EXE: launcher.count(), "Brevisk.exe": brevisk})
    else:
        wait_for("the reporter's dialog",
                 lambda: (lambda w: w if w.get("found") and w.get("visible") else None)(
                     launcher.window(REPORTER_CLASS)), 40)
        # How soon is printed, not checked: a loaded machine decides it. That
        # the dialog comes is checked by the bounded wait above.
        print("the reporter's dialog showed %.1f s after the crash" % (time.monotonic() - crashed_at))
        # It is created visible at 600 by 400 and then sized by its layout.
        answer = shown()
        check(answer.get("shown") == 1, "the dialog never had its layout's size 490x224: %s" % answer)
        check_crashed_gone(answer.get("counts", {}))

    dumps_folder = os.path.join(launcher.folder, "bin", "crashreport", "dumps")
    dumps = os.listdir(dumps_folder) if os.path.isdir(dumps_folder) else []
    check(len(dumps) == 1, "dumps %s" % dumps)
    check(re.fullmatch(r"Vellomo\.exe\._1\.0\.3\.0_e2e_\d{10}", dumps[0]), "dump name %s" % dumps[0])
    # The game core crashes on one of the launcher's threads; the engine's
    # and the game core's other threads are there too.
    dump = check_dump_whole(os.path.join(dumps_folder, dumps[0]), "Vorlund.dll")
    check(len(dump["threads"]) >= 4, "threads in the dump: %d" % len(dump["threads"]))
    config = open(os.path.join(launcher.folder, "bin", "config", "config.ini"), encoding="latin-1").read()
    check("dumpfile=%s" % dumps[0] in config, "config.ini does not name the dump:\n%s" % config)
    check("DumperReport Start: " in launcher.log() and "Start Dumper Process Success" in launcher.log(),
          "the crash is not logged")
    return launcher


def restart(make, launcher=None):
    launcher = crash(make, launcher)
    attaches = launcher.attaches_at_crash
    # Five steps, the immediate-restart text, one more step: about 7 s.
    launcher.wait_window(30)
    check(not launcher.window(REPORTER_CLASS).get("found"), "the dialog stays after the restart")
    launcher.wait_journal("the restarted launcher's game core",
                          lambda l: launcher.journal().count("attach") > attaches, 30)
    check(launcher.count() >= 1, "no launcher after the restart")
    launcher.probe("kill", "Brevisk.exe")


def close(make):
    launcher = crash(make, close_at_once=True)
    wait_for("the dialog to close", lambda: not launcher.window(REPORTER_CLASS).get("found"), 30)
    # Past the countdown's restart time: nothing starts.
    time.sleep(9)
    check(launcher.count() == 0, "the launcher was started after the close button")
    check(launcher.probe("count", "Mervane.exe").get("count") == 0, "the reporter still runs")
    launcher.probe("kill", "Brevisk.exe")


def renderer(make):
    launcher = make(app={"main_url": "chrome://crash/fault"})
    launcher.start()
    launcher.wait_window(40)
    dumps_folder = os.path.join(launcher.folder, "bin", "crashreport", "dumps")
    wait_for("the renderer's dump", lambda: os.path.isdir(dumps_folder) and os.listdir(dumps_folder), 30)
    wait_for("the renderer's crash callback", lambda: "DumperReport Start: " in launcher.log(), 30)
    dumps = os.listdir(dumps_folder)
    check(len(dumps) == 1, "dumps %s" % dumps)
    check_dump_whole(os.path.join(dumps_folder, dumps[0]), "libcef.dll")
    # Past the time a reporter would need to show and count down to its
    # restart: the launcher that runs stays the only one, and no reporter
    # was started (its restart would end the running launcher as a twin).
    time.sleep(9)
    check("Start Dumper Process" not in launcher.log(), "the renderer started the reporter")
    check(launcher.probe("count", "Mervane.exe").get("count") == 0, "the reporter runs")
    check(launcher.windows(h.MAIN_CLASS) == 1, "main windows: %d" % launcher.windows(h.MAIN_CLASS))
    check(launcher.count() >= 1, "no launcher runs")
    check(len(launcher.log().split("Vellomo.exe Start.")) == 2, "the launcher was started again")


def long_folder(make):
    # The run's folder is made by the harness: its length is known ahead.
    run = "Z:" + os.path.join(h.tempfile.gettempdir(), "e2e-long_folder-") + "x" * 8
    rest = 250 - len(run) - 2  # Two backslashes: before and after.
    parts = []
    while rest > 0:
        take = min(rest, 60) if rest - 60 != 1 and rest - 60 != 0 else rest - 30
        parts.append(chr(ord("a") + len(parts)) * take)
        rest -= take + 1
    launcher = make(page_script=CRASH_PAGE, folder="/".join(parts))
    windows_folder = h.win_path(launcher.folder) + "\\"
    check(len(windows_folder) == 250, "the folder has %d characters" % len(windows_folder))
    prepare_crash(launcher)
    launcher.start()
    # config.ini's channel reaches the game core: the file was read, and the
    # game core was loaded from bin\Vorlund.dll.
    launcher.wait_journal("the game core's base information",
                          lambda l: l.startswith("baseinfo channel=e2e "), 60)

    def renderer_refused():
        try:
            with open(os.path.join(launcher.folder, "debug.log"), encoding="latin-1") as f:
                return [l for l in f if "CreateProcessW of the renderer failed" in l]
        except OSError:
            return []

    # Either the page comes, or the refusal of its renderer is logged.
    wait_for("the page or the renderer's refusal",
             lambda: renderer_refused() or launcher.window(h.MAIN_CLASS).get("found") and
             any('{"bus":' in l for l in launcher.journal()), 60)
    refused = renderer_refused()
    if refused:
        check(windows_folder + "Vellomo.exe" in refused[0], "the refusal does not name the program:\n%s" % refused[0])
        check(launcher.count() >= 1, "the launcher ended after the refusal")
        print("the system starts no program from this folder: page, crash and restart not reached")
        launcher.probe("kill", h.EXE)
        return
    restart(make, launcher)


CYCLE_PAGE = """
setTimeout(function () { WenroApp.JSNotifyCppFunc("crash_launcher"); }, 300);
"""


def journal_counts(launcher):
    lines = launcher.journal()
    return (sum('{"bus":"crash_launcher"' in l for l in lines),
            sum(l.startswith("start context=") for l in lines))


def describe(launcher):
    """What is left after a failed cycle, for the summary."""
    log = launcher.log().splitlines()
    return "launchers %s, reporters %s, main windows %s, dialog %s; log ends:\n    %s" % (
        launcher.count(), launcher.probe("count", "Mervane.exe").get("count"), launcher.windows(h.MAIN_CLASS),
        launcher.window(REPORTER_CLASS), "\n    ".join(log[-8:]))


def click(launcher, dialog, point):
    """Clicks at point in that very dialog window: a click that comes late
    must not land on the next crash's dialog. True when all three messages
    were posted."""
    return all([launcher.post(message, wparam, point, hwnd=dialog["hwnd"])
                for message, wparam in ((WM_MOUSEMOVE, 0), (WM_LBUTTONDOWN, 1), (WM_LBUTTONUP, 0))])


def dialog_of(window):
    """Which reporter a dialog is: its process's id and start time (None: no
    dialog). An id alone may be an ended reporter's, handed on."""
    return (window.get("pid"), window.get("started")) if window.get("found") else None


def one_cycle(launcher, number, crashes, starts, last_dialog, now_button=None):
    """Waits for the crash after `crashes` earlier ones, the new dialog and
    the launcher's start after `starts` earlier ones. Returns the dialog's
    identity (dialog_of) and the times; raises h.Failure naming the missing step.
    The first cycle restarts by the button, the second by the countdown;
    from the third on the crashes are a loop, whose dialog waits for the
    button."""
    if now_button is None:
        now_button = number % 2 == 0 or number >= 2
    wait_for("the crash request", lambda: journal_counts(launcher)[0] > crashes, 90)
    crashed_at = time.monotonic()

    def new_dialog():
        w = launcher.window(REPORTER_CLASS)
        ready = w.get("found") and w.get("visible") and dialog_of(w) != last_dialog
        # The button is clicked once the layout has sized the dialog.
        return w if ready and (not now_button or (w["w"], w["h"]) == (490, 224)) else None

    try:
        dialog = wait_for("the reporter's dialog", new_dialog, 60)
    except h.Failure:
        print("cycle %d: no dialog but the last one, %s" % (number + 1, last_dialog), flush=True)
        raise h.Failure("no dialog")
    shown = time.monotonic() - crashed_at
    # A click that a probe lost under load (the dialog still there after a
    # while) is made again; the restart is what counts.
    deadline, clicks, clicked_at = time.monotonic() + 40, 0, 0
    while journal_counts(launcher)[1] <= starts:
        check(time.monotonic() < deadline, "no restart (%s)" % ("restart button" if now_button else "countdown"))
        if now_button and clicks < 3 and (clicks == 0 or time.monotonic() - clicked_at > 6) and \
                dialog_of(launcher.window(REPORTER_CLASS)) == dialog_of(dialog):
            click(launcher, dialog, RESTART_NOW_POINT)
            clicks, clicked_at = clicks + 1, time.monotonic()
        time.sleep(0.25)
    return dialog_of(dialog), shown, time.monotonic() - crashed_at


def cycles(make):
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    launcher = make(page_script=CYCLE_PAGE)
    crashes, starts = journal_counts(launcher)
    launcher.start()
    starts += 1  # The first launcher's own start: a restart is the next.
    failures = Counter()
    shown, restarted = [], []
    last_dialog = None
    began = time.monotonic()
    for number in range(total):
        try:
            last_dialog, to_dialog, to_restart = one_cycle(launcher, number, crashes, starts, last_dialog)
            shown.append(to_dialog)
            restarted.append(to_restart)
            crashes, starts = crashes + 1, starts + 1
        except h.Failure as failure:
            failures[str(failure)] += 1
            print("cycle %d: %s; %s" % (number + 1, failure, describe(launcher)), flush=True)
            # Afresh: nothing of the failed cycle may count for the next.
            launcher.probe("kill", "Mervane.exe")
            launcher.probe("kill", h.EXE)
            wait_for("every launcher process to end", lambda: launcher.count() == 0, 30)
            crashes, starts = journal_counts(launcher)
            launcher.start()
            starts += 1
        if (number + 1) % 10 == 0:
            print("%d cycles, %d failed, %.0f s" % (number + 1, sum(failures.values()),
                                                  time.monotonic() - began), flush=True)
    # The last launcher crashes too: its dialog is closed without a restart.
    wait_for("the last crash", lambda: journal_counts(launcher)[0] > crashes, 90)
    last = wait_for("the last dialog", lambda: (lambda w: w if dialog_of(w) not in (None, last_dialog) else None)(
        launcher.window(REPORTER_CLASS)), 40)
    click(launcher, last, CLOSE_POINT)
    try:
        wait_for("the last reporter to end", lambda: launcher.probe("count", "Mervane.exe").get("count") == 0, 20)
    except h.Failure:
        # A click lost under load: it must not restart a launcher later.
        launcher.probe("kill", "Mervane.exe")

    def spread(values):
        values = sorted(values) or [0]
        return "median %.1f s (%.1f-%.1f)" % (values[len(values) // 2], values[0], values[-1])

    print("summary: %d crash cycles, %d restarted, %d failed %s; crash to dialog %s, crash to restart %s" % (
        total, total - sum(failures.values()), sum(failures.values()), dict(failures), spread(shown),
        spread(restarted)))
    check(not failures, "%d of %d crash cycles failed: %s" % (sum(failures.values()), total, dict(failures)))


def dumps_in(launcher):
    folder = os.path.join(launcher.folder, "bin", "crashreport", "dumps")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def loop(make):
    launcher = make(page_script=CYCLE_PAGE)
    crashreport = os.path.join(launcher.folder, "bin", "crashreport")
    with open(os.path.join(launcher.folder, "bin", "config.ini"), "w", newline="") as f:
        f.write("[APP]\r\nProduct=Kesto E2E\r\n")
    now = time.time()
    # Two crashes long ago count for nothing.
    with open(os.path.join(crashreport, "recent_crashes.txt"), "w", newline="") as f:
        f.write("%d\r\n%d\r\n" % (now - 600, now - 300))
    # Twelve dumps of earlier crashes, one a minute (the oldest named first
    # in order: the age is the file's), and the partial dump of a launcher
    # that ended while writing.
    os.makedirs(os.path.join(crashreport, "dumps"))
    old = []
    for age in range(1, 13):
        name = "Vellomo.exe._1.0.%d.0_old_%d" % (age, now - 600 - 60 * age)
        path = os.path.join(crashreport, "dumps", name)
        with open(path, "wb") as f:
            f.write(b"MDMP old")
        os.utime(path, (now - 600 - 60 * age,) * 2)
        old.append(name)
    partial = os.path.join(crashreport, "dumps", "Vellomo.exe._1.0.0.0_old_1.partial")
    with open(partial, "wb") as f:
        f.write(b"MDMP")
    os.utime(partial, (now - 3600,) * 2)

    crashes, starts = journal_counts(launcher)
    launcher.start()
    starts += 1
    began = time.monotonic()
    last_dialog = None
    try:
        for number in (0, 1):
            last_dialog, _, _ = one_cycle(launcher, number, crashes, starts, last_dialog, now_button=False)
            crashes, starts = crashes + 1, starts + 1
        wait_for("the third crash", lambda: journal_counts(launcher)[0] > crashes, 90)
        dialog = wait_for("the third crash's dialog", lambda: (lambda w: w if w.get("found") and w.get(
            "visible") and dialog_of(w) != last_dialog and (w["w"], w["h"]) == (490, 224) else None)(
                launcher.window(REPORTER_CLASS)), 60)
        print("three crashes in %.0f s" % (time.monotonic() - began))
        check(time.monotonic() - began < 120, "the crashes took longer than the loop's two minutes")
        # Past the countdown's restart, 7 s after the dialog opened: nothing
        # restarts by itself.
        time.sleep(12)
        check(journal_counts(launcher)[1] == starts, "the launcher was restarted without the user")
        check(dialog_of(launcher.window(REPORTER_CLASS)) == dialog_of(dialog), "the dialog closed by itself")
        # The restart button still restarts.
        check(click(launcher, dialog, RESTART_NOW_POINT), "post to the dialog")
        wait_for("the restart by the button", lambda: journal_counts(launcher)[1] > starts, 40)
        # It crashes once more; that dialog is closed.
        wait_for("the fourth crash", lambda: journal_counts(launcher)[0] > crashes + 1, 90)
        fourth = wait_for("the fourth crash's dialog", lambda: (lambda w: w if dialog_of(w) not in (
            None, dialog_of(dialog)) else None)(launcher.window(REPORTER_CLASS)), 60)
        new = [d for d in dumps_in(launcher) if re.fullmatch(r"Vellomo\.exe\._1\.0\.3\.0_e2e_\d{10}", d)]
        check(len(new) == 4, "the four crashes' dumps: %s" % dumps_in(launcher))
        check(dumps_in(launcher) == sorted(new + old[:6]), "the dumps folder holds %s" % dumps_in(launcher))
        click(launcher, fourth, CLOSE_POINT)
        wait_for("the last reporter to end", lambda: launcher.probe("count", "Mervane.exe").get("count") == 0, 30)
    finally:
        launcher.probe("kill", "Mervane.exe")


def exit_crash(make):
    launcher = make()
    try:
        process = launcher.start(env_extra={"VORLUND_MISBEHAVE": "crash_event"})
        launcher.wait_window(40)
        launcher.wait_journal("the game core to start", lambda l: l.startswith("start context="), 20)
        launcher_e2e.tray_exit(launcher)
        launcher.wait_journal("event 6 to hang", lambda l: l == "hang event", 30)
        try:
            process.wait(timeout=60)
        except h.subprocess.TimeoutExpired:
            raise h.Failure("the crashed launcher still runs")
        wait_for("every launcher process to end", lambda: launcher.count() == 0, 30)
        log = launcher.log()
        check("DlgMain::OnExitApp" in log and "DumperReport Start: " in log, "the exit and the crash are not logged")
        dumps = dumps_in(launcher)
        check(len(dumps) == 1 and re.fullmatch(r"Vellomo\.exe\._1\.0\.3\.0_e2e_\d{10}", dumps[0]),
              "dumps %s" % dumps)
        check_dump_whole(os.path.join(launcher.folder, "bin", "crashreport", "dumps", dumps[0]), "Vorlund.dll")
        # The handler logs the reporter's start before the process ends.
        check("Start Dumper Process" not in log, "the crash during the exit started the reporter")
        check(launcher.probe("count", "Mervane.exe").get("count") == 0, "the reporter runs")
    finally:
        launcher.probe("kill", "Mervane.exe")


if __name__ == "__main__":
    sys.exit(h.main({"restart": restart, "close": close, "renderer": renderer, "cycles": cycles,
                     "long_folder": long_folder, "loop": loop, "exit": exit_crash}))
