#!/usr/bin/env python3
"""End-to-end scenarios of the launcher program, one per CTest entry:

  launcher_e2e.py SCENARIO

Each starts Vellomo.exe from a private copy of the program folder, with the
loopback service doubles, the page server and the test game core, and checks
what the user and the outside programs would see.
"""

import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

import launcher_harness as h
from launcher_harness import check, wait_for

WM_CLOSE = 0x0010
WM_SECOND_INSTANCE = 0x1B70


def wait_started(launcher, timeout=40):
    """The window as the start-up left it, looked at once the page has
    loaded (game core event 4). The window can be found long before: it is
    created visible at 0,0, sized by its layout and only then centred. The
    page is asked for from the window's first layout, in the message loop,
    so by its load the start-up has placed the window."""
    launcher.wait_window(timeout)
    launcher.wait_journal("the first load end (event 4)", lambda l: l == "event 4 0", timeout)
    return launcher.wait_window(timeout)


def start(make):
    launcher = make(app={"origingameid": "77", "SetupName": "E2ESetup", "CountryCode": "CN"})
    began = time.time()
    process = launcher.start()
    window = wait_started(launcher)
    # The window: created 1102 by 682, then sized by its layout (1104 by 684
    # at 100 %), centred in the work area, visible.
    check((window["w"], window["h"]) == (1104, 684), "window size %sx%s" % (window["w"], window["h"]))
    left, top, right, bottom = window["work"]
    check(abs(window["x"] - ((left + right - window["w"]) // 2)) <= 1 and
          abs(window["y"] - ((top + bottom - window["h"]) // 2)) <= 1, "not centred: %s" % window)
    check(window["visible"] == 1, "window not visible")

    # The page request: the query in its order.
    requests = launcher.page_requests()
    check(requests, "the page server got no request")
    pairs = launcher.query_pairs(requests[0]["query"])
    keys = [k for k, _ in pairs]
    check(requests[0]["path"] == "/", "page path %r" % requests[0]["path"])
    check(keys == ["ver", "channel", "origingameid", "SetupName", "mac", "countrycode", "timestamp"],
          "query keys %s" % keys)
    values = dict(pairs)
    check(values["ver"] == "1.0.3.0" and values["channel"] == "e2e" and values["origingameid"] == "77"
          and values["SetupName"] == "E2ESetup" and values["countrycode"] == "CN", "query values %s" % values)
    check(re.fullmatch(r"([0-9A-F]{2}-){5}[0-9A-F]{2}|", values["mac"]), "mac %r" % values["mac"])
    check(abs(int(values["timestamp"]) - began) < 120, "timestamp %s" % values["timestamp"])

    # The log: header, then the start line.
    log = launcher.log()
    check("Log is started on" in log and "Vellomo.exe Start." in log, "log header or start line missing")
    check(log.index("Log is started on") < log.index("Vellomo.exe Start."), "start line before the header")

    # The game core: start, base information, event 5 with the window, then
    # the load events 0, 1 and 4.
    journal = launcher.journal()
    check(journal[:2] == ["attach", journal[1]] and journal[1].startswith("start context=0x"),
          "game core start: %s" % journal[:3])
    check("baseinfo channel=e2e version=1.0.3.0 quit=1 checking=0" in journal, "base info: %s" % journal)
    events = [l for l in journal if l.startswith("event ")]
    check(events[0] == "event 5 %d" % window["hwnd"], "first event %s, window %d" % (events[0], window["hwnd"]))
    loads = [e.split()[1] for e in events[1:]]
    check(loads[:2] == ["0", "1"] and "4" in loads and loads.index("4") == loads.index("1") + 1,
          "load events %s" % loads)
    check(process.poll() is None, "the launcher ended")
    # The tray icon was added (Wine shows its tray as a small window).
    try:
        wait_for("the tray icon", lambda: launcher.window("-", "Wine System Tray").get("found"), 30)
    except h.Failure:
        # Whether the session's shell (the desktop process) was there to take it.
        print("the shell's tray window: %s; desktop processes: %s" % (
            launcher.window("Shell_TrayWnd"), launcher.probe("count", "explorer.exe")), flush=True)
        raise


def sent(launcher, bus):
    """The game core's journal lines of messages named bus."""
    return [l for l in launcher.journal() if l.startswith("send ") and '{"bus":"%s"' % bus in l]


# The page's window calls, each when the test lets it go (the test game core
# holds the echo of "await" until then), so that the test sees every state
# the window passes through however slowly it gets there.
BRIDGE_PAGE = """
WenroApp.RegisterCppNotifyCppFunc("ping_reply", function (n, s) {
  WenroApp.JSNotifyCppFunc("pong", n, s);
});
var steps = ["close_page", "set_window_foreground", "min_page", "Min_page"];
WenroApp.RegisterCppNotifyCppFunc("await_reply", function (step) {
  WenroApp.JSNotifyCppFunc(step);
  var next = steps[steps.indexOf(step) + 1];
  if (next) WenroApp.JSNotifyCppFunc("await", next);
});
WenroApp.JSNotifyCppFunc("ping", 7, "x");
WenroApp.JSNotifyCppFunc("await", steps[0]);
"""


def bridge(make):
    launcher = make(page_script=BRIDGE_PAGE)
    process = launcher.start()
    launcher.wait_window(visible=1)
    # Page -> game core -> page -> game core: the reply reached the page
    # function, which answered with the same data.
    pong = launcher.wait_journal("the page's answer to the reply", lambda l: '{"bus":"pong"' in l)
    check('{"bus":"pong","data":[7,"x"]}' in pong[0], "pong %s" % pong)
    journal = launcher.journal()
    check(any('type=1001 {"bus":"ping","data":[7,"x"]}' in l for l in journal), "ping not sent")
    check('reply 1002 {"bus":"ping_reply","data":[7,"x"]}' in journal, "no reply")
    check("Notify JS, business=ping_reply ret: 1" in launcher.log(), "the page call is not logged")
    # close_page hides; the launcher goes on in the tray.
    launcher.release("close_page")
    launcher.wait_window(30, visible=0)
    check(process.poll() is None and launcher.count() >= 1, "close_page ended the launcher")
    # set_window_foreground shows it again; min_page minimises it.
    launcher.release("set_window_foreground")
    launcher.wait_window(30, visible=1)
    launcher.release("min_page")
    launcher.wait_window(30, iconic=1)
    # The window's own names never reach the game core; a near-miss does.
    launcher.release("Min_page")
    launcher.wait_journal("Min_page forwarded", lambda l: '{"bus":"Min_page"' in l, 30)
    for name in ("close_page", "set_window_foreground", "min_page"):
        check(not sent(launcher, name), "%s reached the game core" % name)


def single_instance(make):
    launcher = make(page_script='setTimeout(function () { WenroApp.JSNotifyCppFunc("close_page"); }, 1000);')
    first = launcher.start()
    window = launcher.wait_window(visible=0)
    # The launcher and its renderer: two processes of the name... plus the
    # new one makes three, so nobody is terminated.
    wait_for("the renderer process", lambda: launcher.count() >= 2, 20)
    second = launcher.start()
    check(second.wait(timeout=60) == 0, "the second start did not exit 0")
    shown = launcher.wait_window(30, visible=1)
    check(shown["hwnd"] == window["hwnd"] and first.poll() is None, "the first launcher did not stay")
    check("Invalid Process Terminate PID" not in launcher.log(), "a process was terminated")


def killed_renderer(launcher):
    """Ends the launcher's engine sub-processes: it then runs as one process."""
    answer = launcher.probe("killrest", h.MAIN_CLASS, h.EXE)
    check(answer.get("kept") == 1, "no launcher window owner to keep: %s" % answer)
    wait_for("the launcher alone", lambda: launcher.count() == 1, 20)


def second_start_keeps(launcher, first, window):
    """A second start hands over to the working first launcher: it exits 0,
    the first one's window comes forward, nothing is ended."""
    second = launcher.start()
    try:
        code = second.wait(timeout=120)
    except subprocess.TimeoutExpired:
        raise h.Failure("the second start still runs after 120 s; the first launcher %s" %
                        ("has ended" if first.poll() is not None else "runs"))
    check(code == 0, "the second start did not exit 0")
    shown = launcher.wait_window(20, visible=1)
    check(shown["hwnd"] == window["hwnd"] and first.poll() is None, "the first launcher did not stay")
    log = launcher.log()
    check("Invalid Process Terminate PID" not in log, "the working launcher was terminated")
    journal = launcher.journal()
    check(not [l for l in journal if l in ("stop", "detach", "quit")], "the game core was stopped: %s" % journal)


def working_without_renderer(make):
    # A launcher whose page renderer has gone (killed, crashed, or ended by
    # the engine's hung-renderer watch) runs as one process; a second start
    # counts two processes of the name but must not end it.
    launcher = make(page_script='setTimeout(function () { WenroApp.JSNotifyCppFunc("close_page"); }, 1000);')
    first = launcher.start()
    window = launcher.wait_window(40, visible=0)
    launcher.wait_journal("the first load end (event 4)", lambda l: l == "event 4 0", 40)
    killed_renderer(launcher)
    second_start_keeps(launcher, first, window)
    check("its window answers" in launcher.log(), "the other launcher's answer is not logged")


def starting_without_window(make):
    # The first launcher holds the single-instance event but is still in its
    # window-less start-up (a slow update check): a second start waits for
    # its window instead of ending it.
    launcher = make(scenarios={"update": "slow"})
    first = launcher.start()
    wait_for("the first launcher's update check",
             lambda: any(r.get("listener") == "update" for r in launcher.services_requests()), 40)
    check(launcher.count() == 1 and not launcher.window().get("found"), "not in the window-less start-up")
    second = launcher.start()
    window = launcher.wait_window(60)
    try:
        code = second.wait(timeout=120)
    except subprocess.TimeoutExpired:
        raise h.Failure("the second start still runs after 120 s; the first launcher %s" %
                        ("has ended" if first.poll() is not None else "runs"))
    check(code == 0, "the second start did not exit 0")
    check(window["pid"] and first.poll() is None, "the first launcher did not stay")
    check("Invalid Process Terminate PID" not in launcher.log(), "the starting launcher was terminated")
    check(launcher.windows(h.MAIN_CLASS) == 1, "two launcher windows")


def stand_in_twin(launcher, mode):
    """A stand-in launcher left hung, holding the single-instance event (and,
    for "hung", a main window that never answers)."""
    folder = os.path.join(launcher.run, "twin")
    os.makedirs(folder)
    shutil.copy(h.PROBE, os.path.join(folder, h.EXE))
    out = os.path.join(folder, "out.json")
    twin = launcher.start("--out", h.win_path(out), "twin", "D3D1278A7268465999_Vellomo_2021", h.MAIN_CLASS, mode,
                          "300", exe=os.path.join(folder, h.EXE))
    wait_for("the stand-in twin", lambda: os.path.exists(out), 30)
    check(launcher.count() == 1, "not one process of the name")
    return twin


def stale_twin(mode, bound):
    def run(make):
        launcher = make()
        twin = stand_in_twin(launcher, mode)
        launcher.start()
        try:
            code = twin.wait(timeout=bound)
        except subprocess.TimeoutExpired:
            raise h.Failure("the twin still runs after %d s" % bound)
        check(code == 0, "the twin was not terminated with exit code 0")
        launcher.wait_window()
        check("Invalid Process Terminate PID:" in launcher.log(), "the termination is not logged")
    return run


def twin_not_started(make):
    # A process of the name that has no single-instance event holds up no
    # one (it may be a start at the same moment): it is left, and the new
    # launcher starts.
    launcher = make()
    folder = os.path.join(launcher.run, "twin")
    os.makedirs(folder)
    shutil.copy(h.PROBE, os.path.join(folder, h.EXE))
    twin = launcher.start("--out", h.win_path(os.path.join(folder, "out.json")), "sleep", "120",
                          exe=os.path.join(folder, h.EXE))
    wait_for("the stand-in", lambda: launcher.count() == 1, 20)
    launcher.start()
    launcher.wait_window()
    check(twin.poll() is None, "the stand-in was ended")
    log = launcher.log()
    check("Invalid Process Terminate PID" not in log and "not yet past its single-instance step" in log,
          "what was found is not logged")
    launcher.probe("kill", h.EXE)  # the stand-in included


def load_hang(make):
    # The game core's entry point hangs, holding the loader lock: the launcher
    # logs it and ends with its own error within the load's bound, instead of
    # staying without a window for good.
    launcher = make()
    process = launcher.start(env_extra={"VORLUND_MISBEHAVE": "hang_attach"})
    launcher.wait_journal("the entry point to hang", lambda l: l == "hang attach", 60)
    try:
        code = process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        raise h.Failure("the launcher still runs 120 s after its game core's entry point hung")
    # ERROR_TIMEOUT; Wine hands a Unix parent only its low byte.
    check(code in (1460, 1460 & 0xFF), "exit code %s" % code)
    check("FATAL: the game core did not load within 30 s" in launcher.log(), "the end is not logged")
    wait_for("every launcher process to end", lambda: launcher.count() == 0, 30)


def update(make):
    launcher = make(scenarios={"update": "update"})
    process = launcher.start()
    check(process.wait(timeout=60) == 0, "the launcher did not exit 0")
    record = os.path.join(launcher.folder, "bin", "update_record.txt")
    wait_for("the updater's record", lambda: os.path.exists(record), 20)
    with open(record, encoding="utf-8") as f:
        cmd = f.read().split("\n")[0]
    check(re.search(r'bin\\Update\.exe" -hwnd:0 -channel:e2e -ver:1\.0\.3\.0 -exename:Vellomo\.exe '
                    r'-quitmsgid:2135 -url:\S+ -prod:', cmd), "updater command line %r" % cmd)
    check(not launcher.window().get("found"), "a window appeared")
    check(not launcher.page_requests(), "the page was asked for")


def engine_failure(make):
    launcher = make()
    process = launcher.start("--engine-fail-initialize")
    wait_for("the message box", lambda: launcher.window("#32770", "错误").get("found"), 40)
    time.sleep(1)
    check(launcher.windows("#32770") == 1, "not exactly one message box")
    check(not launcher.window().get("found"), "the main window appeared")
    launcher.post(WM_CLOSE, 0, 0, class_name="#32770")
    check(process.wait(timeout=30) == 0, "no exit 0 after the message box")
    # The engine's own error line reaches the launcher's log too.
    engine_lines = [l for l in launcher.log().splitlines() if "[engine] " in l]
    check(any("[ERROR] " in l and "[engine] CefInitialize: refused by the switch engine-fail-initialize" in l
              for l in engine_lines), "the engine's error line is not in the log: %s" % engine_lines)


def customer_service_without_argument(make):
    page = ('WenroApp.JSNotifyCppFunc("online_customer_service");'
            'setTimeout(function () { WenroApp.JSNotifyCppFunc("after_box", 1); }, 1500);')
    launcher = make(page_script=page)
    launcher.start()
    launcher.wait_window()
    wait_for("the message box", lambda: launcher.window("#32770", "错误").get("found"), 20)
    # The box is the UI thread's: the engine's UI thread goes on with the page.
    launcher.wait_journal("a page message while the box is open", lambda l: '{"bus":"after_box"' in l, 30)
    check(launcher.window("#32770", "错误").get("found"), "the box went away by itself")
    check("[ERROR]" in launcher.log() and "param size error, business=online_customer_service" in launcher.log(),
          "no ERROR line")
    check(not sent(launcher, "online_customer_service"), "forwarded to the game core")
    launcher.post(WM_CLOSE, 0, 0, class_name="#32770")


CHAT_CLASS = "DlgCustomService2020"
WS_EX_TOOLWINDOW = 0x80
WS_EX_APPWINDOW = 0x40000

# The hosted chat page: the elements the injected script looks for; once the
# script has run it reports to /probe, whose page clicks nothing but sends
# the close request the injected close button sends.
CHAT_PAGE = b"""<!DOCTYPE html><html><body>
<div id="container"><div class="banner__top">chat</div><div class="pc-content__main">hi</div></div>
<script>
setTimeout(function () {
  var injected = document.getElementById('close_btn') ? 'yes' : 'no';
  var banner = document.getElementById('container').getElementsByTagName('div')[0];
  location.href = '/probe?injected=' + injected + '&banner=' + banner.style.getPropertyValue('-webkit-app-region');
}, 6000);
</script></body></html>"""


# A chat page that stays: its banner is what the injected script makes the
# window's drag area.
CHAT_STAY_PAGE = b"""<!DOCTYPE html><html><body>
<div id="container"><div class="banner__top" style="height:40px">chat</div>
<div class="pc-content__main" style="height:300px">hi</div></div></body></html>"""


PROBE_PAGE = b"""<html><body><script>window.WenroApp.JSNotifyCppFunc('close_page');</script></body></html>"""

# Any other address of the chat server is a room: the chat's elements, and
# what the test asks the page to do once the injected buttons are there
# ("click": a button's id, "popup": window.open, "go": navigate). A room acts
# on its first load only, so that going back to it does not repeat it.
ROOM_PAGE = """<!DOCTYPE html><html><body>
<div id="container"><div class="banner__top">chat</div><div class="pc-content__main">room</div></div>
<script>
function whenInjected(act) {
  var t = setInterval(function () {
    if (!document.getElementById('min_btn')) return;
    clearInterval(t);
    setTimeout(act, 2500);
  }, 100);
}
%s
</script></body></html>"""

ROOM_ACTIONS = {
    "click": "whenInjected(function () { document.getElementById(%s).click(); });",
    "popup": "whenInjected(function () { window.open(%s); });",
    "go": "whenInjected(function () { location.href = %s; });",
}


class ChatPage:
    """A loopback stand-in for the hosted chat page that records requests.
    A "slow" query value delays the answer by that many seconds; "/leave"
    redirects to the outside address (a room's own address must not name
    it: the launcher looks for the outside fragments anywhere in it). The
    answer to "/probe" (whose page closes the window) waits for
    probe_answer, so that a test can look at the window before it goes."""

    def __init__(self, chat_page=CHAT_PAGE):
        import http.server
        import threading
        owner = self
        self.paths = []
        self.probe_answer = threading.Event()
        self.probe_answer.set()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                owner.paths.append(self.path)
                if self.path.startswith("/leave"):
                    self.send_response(302)
                    self.send_header("Location", owner.outside)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                first = owner.paths.count(self.path) == 1
                query = urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query)
                if self.path.startswith("/chat"):
                    body = chat_page
                elif self.path.startswith("/probe"):
                    owner.probe_answer.wait(120)
                    body = PROBE_PAGE
                elif self.path.startswith("/favicon"):
                    body = b""
                else:
                    acts = [ROOM_ACTIONS[k] % json.dumps(v) for k, v in query if k in ROOM_ACTIONS and first]
                    body = (ROOM_PAGE % "\n".join(acts)).encode("utf-8")
                slow = dict(query).get("slow")
                if slow:
                    time.sleep(float(slow))
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.url = self.origin + "/chat"
        self.outside = self.origin + "/docs/guide?lang=zh"  # has the "docs" fragment

    def link(self, path, *pairs):
        """The address of a room with the query pairs in order."""
        return self.origin + path + ("?" + urllib.parse.urlencode(pairs) if pairs else "")

    def asked(self, address):
        """How often the page at that address was asked for."""
        return self.paths.count(address[len(self.origin):])

    def close(self):
        self.probe_answer.set()
        self.server.shutdown()
        self.server.server_close()


def customer_service(make):
    chat = ChatPage()
    # The page closes its window 6 s after it loads, which a loaded machine
    # can take to get to the count: the close waits for the count.
    chat.probe_answer.clear()
    try:
        # Two requests in a row, then one that is not a web address.
        page = ('WenroApp.JSNotifyCppFunc("online_customer_service", "%s");'
                'setTimeout(function () { WenroApp.JSNotifyCppFunc("online_customer_service", "%s"); }, 1500);'
                'setTimeout(function () { WenroApp.JSNotifyCppFunc("online_customer_service", "file:///C:/x.exe"); },'
                ' 2000);' % (chat.url, chat.url))
        launcher = make(page_script=page)
        process = launcher.start()
        launcher.wait_window()
        window = wait_for("the chat window", lambda: launcher.window(CHAT_CLASS).get("found") and
                          launcher.window(CHAT_CLASS), 30)
        check((window["w"], window["h"]) == (722, 502), "chat window %sx%s" % (window["w"], window["h"]))
        check(window["exstyle"] & WS_EX_TOOLWINDOW and not window["exstyle"] & WS_EX_APPWINDOW,
              "the chat window has a taskbar button: exstyle %#x" % window["exstyle"])
        wait_for("the refused address", lambda: "refused address (not http/https): file:///C:/x.exe"
                 in launcher.log(), 20)
        chats = launcher.windows(CHAT_CLASS)
        check(chats == 1, "not exactly one chat window: %d (-1: the probe gave no answer)" % chats)
        check(len([p for p in chat.paths if p.startswith("/chat")]) == 1, "chat page asked for %s" % chat.paths)
        # The page's own close button: the window goes, the launcher stays.
        probe = wait_for("the chat page's report", lambda: [p for p in chat.paths if p.startswith("/probe")], 30)
        check(probe[0] == "/probe?injected=yes&banner=drag", "the injected script did not run: %s" % probe)
        chat.probe_answer.set()
        wait_for("the chat window to close", lambda: not launcher.window(CHAT_CLASS).get("found"), 30)
        check(process.poll() is None and launcher.window().get("found"), "the launcher went with the chat")
    finally:
        chat.close()


def customer_service_drag(make):
    chat = ChatPage(CHAT_STAY_PAGE)
    try:
        launcher = make(page_script='WenroApp.JSNotifyCppFunc("online_customer_service", "%s");' % chat.url)
        launcher.start()
        launcher.wait_window()
        wait_for("the chat window", lambda: launcher.window(CHAT_CLASS).get("visible"), 30)
        # Room to move, and on top where the press lands.
        launcher.probe("move", CHAT_CLASS, 100, 100)

        def drag(dx_in, dy_in, down):
            before = launcher.window(CHAT_CLASS)
            launcher.probe("drag", before["x"] + 60, before["y"] + down, dx_in, dy_in)
            after = launcher.window(CHAT_CLASS)
            return after["x"] - before["x"], after["y"] - before["y"]

        # A real drag on the banner moves the window with the cursor, once
        # the page has loaded and its script has marked the banner.
        moved = wait_for("a drag on the banner to move the chat window",
                         lambda: (lambda m: m if m != (0, 0) else None)(drag(70, 50, 10)), 40, step=0.5)
        check(abs(moved[0] - 70) <= 2 and abs(moved[1] - 50) <= 2, "moved by %s, not (70, 50)" % (moved,))
        # Below the banner the page does not drag.
        check(drag(70, 50, 150) == (0, 0), "a drag below the banner moved the window")
    finally:
        chat.close()


# A launcher page that sends its first customer-service messages at once, then
# each step's messages when the test lets that step go (the test game core
# holds the echo of "await" until then); a step's messages are pairs of name
# and address.
STEPPED_PAGE = """
var steps = %s;
function send(list) {
  for (var i = 0; i < list.length; i++) WenroApp.JSNotifyCppFunc(list[i][0], list[i][1]);
}
WenroApp.RegisterCppNotifyCppFunc("await_reply", function (step) { send(steps[step]); });
send(%s);
%s.forEach(function (step) { WenroApp.JSNotifyCppFunc("await", step); });
"""

CS, CS_VIP = "online_customer_service", "online_customer_service_vip"
REFUSED = "file:///C:/x.exe"
FREED = "Customer service window object freed"
WS_VISIBLE = 0x10000000


def stepped_page(first, *steps):
    """first: (name, address) pairs; steps: (step, [(name, address), ...])."""
    return STEPPED_PAGE % (json.dumps(dict(steps)), json.dumps(first), json.dumps([s for s, _ in steps]))


def chat_window(launcher, timeout=30, **state):
    return launcher.wait_window(timeout, class_name=CHAT_CLASS, **state)


def step(launcher, name, address, vip):
    """Lets the page's step go and waits until the launcher took the request."""
    launcher.release(name)
    line = "Customer service asked for, vip=%d url=%s" % (vip, address)
    wait_for("the request of step %s" % name, lambda: line in launcher.log(), 20)


def settled(chat, address, times):
    """Checks, after a while for late loads, that the address was asked for
    exactly that often."""
    time.sleep(2)
    check(chat.asked(address) == times, "%s asked for %d times, not %d: %s" % (
        address, chat.asked(address), times, chat.paths))


def customer_service_min_vip(make):
    chat = ChatPage()
    try:
        # Both pages press the injected minimise button once loaded.
        room, vip = chat.link("/room", ("click", "min_btn")), chat.link("/vip", ("click", "min_btn"))
        later_vip = chat.link("/vip2")
        launcher = make(page_script=stepped_page(
            [(CS, room)], ("refused", [(CS, REFUSED)]), ("again", [(CS, room)]), ("vip", [(CS_VIP, vip)]),
            ("later", [(CS_VIP, later_vip)])))
        # The room hides the window a moment after it shows: a probe that
        # already looks sees it shown.
        shown_answer = launcher.probe_started("whenshown", CHAT_CLASS, 0, 0, 120)
        process = launcher.start()
        shown = shown_answer()
        check(shown.get("shown") == 1, "the chat window never showed: %s" % shown)
        # The window is hidden, not minimised; the object and its page stay.
        hidden = chat_window(launcher, visible=0)
        check(hidden["hwnd"] == shown["hwnd"] and hidden["iconic"] == 0, "after min_page: %s" % hidden)
        # A request with an address that is refused still shows the open
        # window; nothing is loaded.
        step(launcher, "refused", REFUSED, 0)
        refused = chat_window(launcher, 10, visible=1)
        check(refused["hwnd"] == shown["hwnd"], "a new window for the refused address")
        # A second request shows the same window without loading it again.
        step(launcher, "again", room, 0)
        again = chat_window(launcher, 10, visible=1)
        check(again["hwnd"] == shown["hwnd"], "a new window for the second request")
        # A VIP request loads its address in that window...
        step(launcher, "vip", vip, 1)
        wait_for("the VIP page", lambda: chat.asked(vip), 20)
        chat_window(launcher, 20, visible=0)
        # ...once: a later VIP request only shows the window.
        step(launcher, "later", later_vip, 1)
        last = chat_window(launcher, 10, visible=1)
        check(last["hwnd"] == shown["hwnd"], "a new window for the later VIP request")
        settled(chat, vip, 1)
        check(chat.asked(later_vip) == 0 and chat.asked(room) == 1, "loaded again: %s" % chat.paths)
        chats = launcher.windows(CHAT_CLASS)
        check(chats == 1, "not exactly one chat window: %d (-1: the probe gave no answer)" % chats)
        check(process.poll() is None and FREED not in launcher.log(), "the window object went while open")
    finally:
        chat.close()


PLACEHOLDER_CLASS = "PlaceHolderWindowClass"


def browser_shown(launcher):
    """Whether the chat window shows its browser (the placeholder's window)
    rather than the loading image."""
    placeholder = launcher.probe("child", CHAT_CLASS, PLACEHOLDER_CLASS)
    check(placeholder.get("found"), "no placeholder window in the chat window")
    return bool(placeholder["style"] & WS_VISIBLE)


def customer_service_vip_waits(make):
    chat = ChatPage()
    try:
        # Both pages answer slowly, so that neither finishes while the other starts.
        room, vip, later = chat.link("/room", ("slow", "1")), chat.link("/vip", ("slow", "3")), chat.link("/vip2")
        # The VIP request comes right behind the one that opens the window,
        # before its browser exists: it is loaded once the browser is there.
        launcher = make(page_script=stepped_page([(CS, room), (CS_VIP, vip)], ("later", [(CS_VIP, later)])))
        process = launcher.start()
        wait_for("the VIP page", lambda: chat.asked(vip), 40)
        check("loading the waiting VIP address" in launcher.log(), "the VIP address did not wait for the browser")
        # The loading image stays until the VIP page's load end.
        check(not browser_shown(launcher), "the browser shows while the VIP page loads")
        wait_for("the browser in place of the loading image", lambda: browser_shown(launcher), 20)
        step(launcher, "later", later, 1)
        settled(chat, vip, 1)
        check(chat.asked(later) == 0, "a second VIP address was loaded: %s" % chat.paths)
        check(process.poll() is None, "the launcher ended")
    finally:
        chat.close()


def customer_service_outside(make):
    chat = ChatPage()
    try:
        outside = chat.outside
        popups = ["http://127.0.0.1:9/outside?q=\u4e2d\u6587&x=1", "https://help.example.invalid/ticket"]
        dropped = ["file:///C:/windows/system32/notepad.exe", "mailto:help@example.invalid"]
        room = chat.link("/room", *([("popup", p) for p in popups + dropped] + [("go", chat.link("/leave"))]))
        launcher = make(page_script=stepped_page([(CS, room)]))
        process = launcher.start()
        chat_window(launcher, visible=1)
        # Popups and the outside address reach the system browser (its
        # stand-in), in whatever order their threads ran.
        wanted = sorted(popups + [outside])
        try:
            wait_for("the system browser's addresses", lambda: sorted(launcher.opened()) == wanted, 30)
        except h.Failure:
            said = [l for l in launcher.log().splitlines() if "system browser" in l]
            raise h.Failure("the system browser got %s, not %s; the launcher logged %s" %
                            (launcher.opened(), wanted, said))
        # Each start is logged as the shell answered it (UTF-8 in the log).
        for address in wanted:
            line = "opened in the system browser: " + address.encode("utf-8").decode("latin-1")
            wait_for("the log line of %s" % address, lambda: line in launcher.log(), 30)
        for address in dropped:
            wait_for("the dropped %s" % address,
                     lambda: "not an http(s) address, not opened: " + address in launcher.log(), 30)
        # The chat page went back from the outside address.
        wait_for("the chat page again", lambda: chat.asked(room) == 2, 20)
        time.sleep(2)
        check(sorted(launcher.opened()) == wanted, "opened: %s" % launcher.opened())
        check(launcher.windows("CEF Root Window Class") == 0, "a popup window was opened")
        check(launcher.window(CHAT_CLASS).get("visible") == 1 and process.poll() is None, "the chat window went")
    finally:
        chat.close()


def customer_service_reopen(make):
    chat = ChatPage()
    try:
        closing, second = chat.link("/room", ("click", "close_btn")), chat.link("/room2")
        vip, other_vip = chat.link("/vip"), chat.link("/vip2")
        launcher = make(page_script=stepped_page(
            [(CS, closing)], ("second", [(CS, second)]), ("vip", [(CS_VIP, vip), (CS_VIP, other_vip)])))
        process = launcher.start()
        chat_window(launcher, visible=1)
        # The injected close button: window, browser and window object go.
        wait_for("the chat window to close", lambda: not launcher.window(CHAT_CLASS).get("found"), 30)
        wait_for("the window object to be freed", lambda: launcher.log().count(FREED) == 1, 20)
        # The next request makes a fresh window; closed with another code,
        # it is freed as well.
        step(launcher, "second", second, 0)
        chat_window(launcher, visible=1)
        wait_for("the second page", lambda: chat.asked(second), 20)
        launcher.post(WM_CLOSE, 9999, 0, class_name=CHAT_CLASS)
        wait_for("the second window to close", lambda: not launcher.window(CHAT_CLASS).get("found"), 20)
        wait_for("the second window object to be freed", lambda: launcher.log().count(FREED) == 2, 20)
        # A VIP request for a new window opens on its address; the VIP
        # request right behind it only shows the window.
        step(launcher, "vip", other_vip, 1)
        chat_window(launcher, visible=1)
        wait_for("the VIP page", lambda: chat.asked(vip), 20)
        settled(chat, vip, 1)
        check(chat.asked(other_vip) == 0, "a second VIP address was loaded: %s" % chat.paths)
        check(launcher.log().count(FREED) == 2 and process.poll() is None, "the open window's object went")
        # The launcher ends cleanly with the chat window open.
        launcher.post(WM_CLOSE, 9999, 0)
        check(process.wait(timeout=40) == 0, "no clean exit with the chat window open")
        check(launcher.log().rstrip().endswith("Log finished."), "the log has no closing line")
    finally:
        chat.close()


def httpdns_fallback(make):
    launcher = make(app={"main_url": None}, health="bad")
    # The page lives under a path; the fallback keeps it.
    page_url = launcher.page.url() + "launcher/index.html"
    launcher.set_app("main_url", page_url)
    launcher.start()
    launcher.wait_window()
    alt = wait_for("the page from the HTTP-DNS address", lambda: [
        e for e in launcher.services_requests() if e["listener"] == "alt" and e["path"] != "/favicon.ico"], 40)
    page_host = "127.0.0.1:%d" % launcher.page.port
    check(alt[0]["path"] == "/launcher/index.html/", "path %r" % alt[0]["path"])
    keys = [k for k, _ in launcher.query_pairs(alt[0]["query"])]
    check(keys == ["ver", "channel", "mac", "timestamp"], "query %s" % keys)
    check(alt[0]["host"] == page_host, "Host %r, wanted the page host %r" % (alt[0]["host"], page_host))
    check("Use HttpDNS Domain" in launcher.log(), "no log line")
    dns = [e for e in launcher.services_requests() if e["listener"] == "dns"]
    check(dns and "host=" + page_host in urllib.parse.unquote(dns[0]["query"]),
          "HTTP-DNS asked for %s" % [d["query"] for d in dns])


def httpdns_no_address(make):
    launcher = make(health="bad", scenarios={"dns": "empty_ips"})
    process = launcher.start()
    launcher.wait_window()
    wait_for("the empty answer to be logged",
             lambda: "HttpDNS gave no address for 127.0.0.1:%d" % launcher.page.port in launcher.log(), 40)
    time.sleep(2)
    check(not [e for e in launcher.services_requests() if e["listener"] == "alt"], "something was loaded")
    check(len(launcher.page_requests()) == 1, "the page was loaded again")
    check(process.poll() is None, "the launcher ended")


def window_messages(make):
    launcher = make()
    process = launcher.start()
    wait_started(launcher)
    launcher.post(WM_CLOSE, 0, 0)  # As the system's close command sends it.
    launcher.wait_window(30, visible=0)
    check(process.poll() is None, "WM_CLOSE 0 ended the launcher")
    launcher.post(0x7E8, 0, 0x0202)  # The tray icon's callback: left button released.
    launcher.wait_window(30, visible=1)
    # Dragged above the work area, the window springs back to its top edge.
    launcher.probe("move", h.MAIN_CLASS, 300, -200)
    moved = launcher.wait_window(30)
    check(moved["y"] == moved["work"][1] and moved["x"] == 300, "after a move above the top: %s" % moved)
    launcher.post(0x857)  # The updater's quit message.
    check(process.wait(timeout=30) == 0, "the updater's quit did not end the launcher with 0")
    journal = launcher.journal()
    check("event 6 0" not in journal, "event 6 was posted on the updater's quit")
    check(launcher.log().rstrip().endswith("Log finished."), "the log has no closing line")


MENU_CLASS = "DovraMenuWnd"
WM_TRAY_NOTIFY = 0x7E8
WM_RBUTTONUP = 0x0205
WS_MAXIMIZE = 0x01000000


def x_input(*events):
    """Input through the X server itself (XTEST), as a user's keyboard and mouse reach Wine:
    ("key", keysym) or ("click", x, y). SendInput goes to Wine's own queues and skips X."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    check(display, "no X display")
    try:
        for event in events:
            if event[0] == "key":
                code = x11.XKeysymToKeycode(ctypes.c_void_p(display), ctypes.c_ulong(event[1]))
                for press in (1, 0):
                    xtst.XTestFakeKeyEvent(ctypes.c_void_p(display), code, press, 0)
            else:
                xtst.XTestFakeMotionEvent(ctypes.c_void_p(display), -1, event[1], event[2], 0)
                for press in (1, 0):
                    xtst.XTestFakeButtonEvent(ctypes.c_void_p(display), 1, press, 0)
            x11.XFlush(ctypes.c_void_p(display))
            time.sleep(0.2)
    finally:
        x11.XCloseDisplay(ctypes.c_void_p(display))


def open_tray_menu(launcher, x, y):
    """Right button released on the tray icon with the cursor at (x, y)."""
    # Another program of the session taking the foreground closes the menu
    # at once, as it would a user's; and Wine may take the pointer position
    # of an earlier real click late, after the cursor was set here, so that
    # the launcher reads that one. Either way the menu is opened again.
    for attempt in range(3):
        launcher.probe("cursor", x, y)
        launcher.post(WM_TRAY_NOTIFY, 0, WM_RBUTTONUP)
        try:
            launcher.wait_window(30, class_name=MENU_CLASS, visible=1)
        except h.Failure:
            if attempt == 2:
                raise
            continue

        # Upwards from the cursor: left edge at x, bottom edge at y. The menu
        # is shown first and placed a moment later, so look until it is placed.
        def placed():
            seen = launcher.window(MENU_CLASS)
            return seen if seen.get("found") and seen["x"] == x and seen["y"] + seen["h"] == y else None

        try:
            return wait_for("the menu above the cursor", placed, 20)
        except h.Failure:
            seen = launcher.window(MENU_CLASS)
            check(attempt < 2, "menu at %s for the cursor at %d,%d" % (seen, x, y))
            print("note: menu at %s for the cursor at %d,%d; opened again" % (seen, x, y), flush=True)
            x_input(("key", 0xFF1B))
            wait_for("Escape to close the misplaced menu", lambda: launcher.window(MENU_CLASS)["found"] == 0, 30)


def tray_menu(make):
    launcher = make()
    process = launcher.start()
    shown = wait_started(launcher)
    # A double click on the caption does not maximise the window.
    launcher.probe("dblcaption", h.MAIN_CLASS)
    time.sleep(1)
    after = launcher.wait_window(30)
    check(not after["style"] & WS_MAXIMIZE and (after["w"], after["h"]) == (shown["w"], shown["h"]),
          "after a double click on the caption: %s" % after)

    launcher.post(WM_CLOSE, 0, 0)
    launcher.wait_window(30, visible=0)
    # A forged record (any program can post 1145) is logged and ignored.
    launcher.post(0x479, 0x12345678, 0)
    wait_for("the forged record's log line", lambda: "ignored a menu command" in launcher.log(), 30)
    check(launcher.window()["visible"] == 0 and process.poll() is None, "a forged record did something")

    # A real right click on the icon in Wine's tray, which sits at the top of
    # the screen: the menu stays inside the work area, and Escape or a click
    # outside every menu window closes it.
    # The keys and clicks come through the X server, as a user's do. A click
    # on bare screen reaches no Wine program here (no desktop window under
    # it), so the click outside lands on the main window.
    tray = launcher.window("-", "Wine System Tray")
    check(tray.get("found"), "no tray window")
    for close in ("escape", "click"):
        if close == "click":
            check(launcher.post(WM_TRAY_NOTIFY, 0, 0x0202), "the tray notification was not posted")
            main = launcher.wait_window(30, visible=1)
        launcher.probe("rclick", tray["x"] + 8, tray["y"] + tray["h"] // 2)
        menu = launcher.wait_window(30, class_name=MENU_CLASS, visible=1)
        work = menu["work"]
        check(work[0] <= menu["x"] and work[1] <= menu["y"] and menu["x"] + menu["w"] <= work[2] and
              menu["y"] + menu["h"] <= work[3], "the tray menu leaves the work area: %s" % menu)
        x_input(("key", 0xFF1B) if close == "escape" else ("click", main["x"] + main["w"] // 2,
                                                            main["y"] + main["h"] - 20))
        wait_for("%s to close the menu" % close, lambda: launcher.window(MENU_CLASS)["found"] == 0, 30)
    check(process.poll() is None, "closing the menu ended the launcher")
    launcher.post(WM_CLOSE, 0, 0)
    launcher.wait_window(30, visible=0)

    # "menuOpen" is the upper item: chosen by a real click.
    menu = open_tray_menu(launcher, 600, 500)
    launcher.probe("click", menu["x"] + 20, menu["y"] + 16)
    launcher.wait_window(30, visible=1)
    wait_for("the menu to close", lambda: launcher.window(MENU_CLASS)["found"] == 0, 30)

    # "menuExit" is the lower one.
    menu = open_tray_menu(launcher, 500, 400)
    launcher.probe("click", menu["x"] + 20, menu["y"] + menu["h"] - 16)
    check(process.wait(timeout=40) == 0, "the exit item did not end the launcher with 0")
    journal = launcher.journal()
    order = [l for l in journal if l in ("event 6 0", "quit", "stop", "detach")]
    check(order == ["event 6 0", "quit", "stop", "detach"], "exit order in the journal: %s" % order)
    log = launcher.log()
    check("DlgMain::OnExitApp" in log, "the exit is not logged")
    check(log.rstrip().endswith("Log finished."), "the log has no closing line")


def tray_exit(launcher):
    """Chooses "menuExit" in the tray menu with a real click."""
    menu = open_tray_menu(launcher, 500, 400)
    launcher.probe("click", menu["x"] + 20, menu["y"] + menu["h"] - 16)


EXIT_BOUND = 15  # seconds; the launcher's own bounds add up to well under it


def ended_in_bound(launcher, process, how):
    began = time.time()
    try:
        code = process.wait(timeout=EXIT_BOUND)
    except Exception:
        raise h.Failure("%s: the launcher still runs after %d s" % (how, EXIT_BOUND))
    print("%s: process ended after %.1f s" % (how, time.time() - began))
    check(code == 0, "%s: exit code %s" % (how, code))
    wait_for("%s: every launcher process to end" % how, lambda: launcher.count() == 0, 30)


def exit_hung(misbehaviour):
    """Whatever the game core hangs in, each way out ends the process."""
    page = 'WenroApp.JSNotifyCppFunc("m", 1);' if misbehaviour == "hang_send" else None

    def run(make):
        launcher = make(page_script=page)
        env = {"VORLUND_MISBEHAVE": misbehaviour}
        for how in ("tray exit", "updater quit", "close 9999"):
            process = launcher.start(env_extra=env)
            launcher.wait_window(40)
            launcher.wait_journal("the game core to start", lambda l: l.startswith("start context="), 20)
            if misbehaviour == "hang_send":
                wait_for("the send to hang", lambda: launcher.journal().count("hang send") >= 1, 30)
            if how == "tray exit":
                tray_exit(launcher)
            elif how == "updater quit":
                launcher.post(0x857)
            else:
                launcher.post(WM_CLOSE, 9999, 0)
            ended_in_bound(launcher, process, how)
        check("the game core stays loaded" in launcher.log(), "the hang was not logged")
        if misbehaviour == "hang_event":
            check("hang event" in launcher.journal(), "event 6 did not hang")
            check("the window closes anyway" in launcher.log(), "the exit's budget was not what ended it")
    return run


def exit_and_updater_quit(make):
    # The exit thread is still waiting for VL_Stop when the updater's quit
    # closes the window and the window object goes.
    launcher = make()
    process = launcher.start(env_extra={"VORLUND_MISBEHAVE": "hang_stop"})
    wait_started(launcher)
    tray_exit(launcher)
    launcher.wait_journal("VL_Stop to be called", lambda l: l == "hang stop", 30)
    launcher.post(0x857)
    ended_in_bound(launcher, process, "exit with the updater's quit")
    dumps = os.path.join(launcher.folder, "bin", "crashreport", "dumps")
    check(not os.path.isdir(dumps) or not os.listdir(dumps), "a crash dump was written")
    log = launcher.log()
    check("DlgMain::OnExitApp" in log and log.rstrip().endswith("Log finished."), "no clean end in the log")


def early_reply(make):
    # The game core replies from VL_Start, before the message loop runs: the
    # reply still reaches the page call (no page yet, so ret 0).
    launcher = make()
    launcher.start(env_extra={"VORLUND_MISBEHAVE": "early_reply"})
    launcher.wait_window()
    launcher.wait_journal("the early reply", lambda l: l.startswith('reply 1002 {"bus":"early"'), 20)
    wait_for("the early reply's page call", lambda: "Notify JS, business=early ret: " in launcher.log(), 20)


def close_while_resolving(make):
    # The page host fails its check and HTTP-DNS answers slowly: the
    # launcher is closed while the lookup is still going.
    launcher = make(health="bad", scenarios={"dns": "slow"})
    process = launcher.start()
    launcher.wait_window()
    wait_for("the HTTP-DNS lookup", lambda: [e for e in launcher.services_requests() if e["listener"] == "dns"],
             30)
    launcher.post(WM_CLOSE, 9999, 0)
    check(process.wait(timeout=30) == 0, "no clean exit")
    dumps = os.path.join(launcher.folder, "bin", "crashreport", "dumps")
    check(not os.path.isdir(dumps) or not os.listdir(dumps), "a crash dump was written")
    check(launcher.log().rstrip().endswith("Log finished."), "the log has no closing line")
    check("Use HttpDNS Domain" not in launcher.log(), "the page was loaded after the window went")


def unicode_url(make):
    launcher = make()
    launcher.set_app("main_url", launcher.page.url() + "启动器")
    launcher.start()
    launcher.wait_window()
    requests = wait_for("the page request", launcher.page_requests, 30)
    path = requests[0]["path"]
    # Raw UTF-8 bytes arrive as Latin-1 text; escaped ones as %XX.
    decoded = urllib.parse.unquote(path.encode("latin-1").decode("utf-8", "replace"))
    check(decoded == "/启动器/", "the page path arrived as %r" % path)
    check(launcher.query_pairs(requests[0]["query"])[0] == ("ver", "1.0.3.0"), "query %r" % requests[0]["query"])


# The page asks for a font (answered by the program's own font file, never
# by the page server) and, after it, a style sheet that the page server does
# answer: the page's links were read. The engine loads both before the page
# runs, so by the first load end both requests have been made.
FONT_PAGE = ('</script><link rel="preload" as="font" href="/font.ttf?e2e">'
             '<link rel="stylesheet" href="/after_font.css"><script>')


def install_folder(locale, holds_name):
    """The program folder copied under a name with Chinese characters and a
    space, run with the Unix locale that sets Wine's ANSI code page; the
    game core, the cache folder and the font file are found all the same."""
    name = "\u6e38\u620f \u76ee\u5f55"

    def run(make):
        os.environ["LC_ALL"] = locale
        launcher = make(page_script=FONT_PAGE, folder=os.path.join(name, "Vellomo"))
        code_page = launcher.code_page()
        try:
            name.encode("cp%d" % code_page)
            held = True
        except UnicodeEncodeError:
            held = False
        except LookupError:
            raise h.Failure("unknown code page %r" % code_page)
        check(held == holds_name, "with %s the code page is %d, which %s the folder's name" %
              (locale, code_page, "holds" if held else "does not hold"))
        launcher.start()
        wait_started(launcher)
        journal = launcher.journal()
        check(journal[:1] == ["attach"] and journal[1].startswith("start context=0x"),
              "the game core was not started: %s" % journal[:3])
        check("InitVorlund GLE" not in launcher.log(), "the game core was not found")
        cache = os.path.join(launcher.folder, "bin", "webhelper", "htmlcache")
        check(os.path.isdir(cache), "no cache folder %s" % cache)
        paths = [r["path"] for r in launcher.page_requests()]
        check("/after_font.css" in paths, "the page's links were not read: %s" % paths)
        check("/font.ttf" not in paths, "the font came from the page server, not the program's file")

    return run


def role_text_only(make):
    # "type=renderer" only inside another switch's value: the engine runs it
    # as the browser process, so it must end without a window, and the next
    # ordinary start is the one launcher.
    launcher = make()
    process = launcher.start("--note=type=renderer")
    try:
        code = process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise h.Failure("the start did not end: window %s" % launcher.window())
    check(code == 0, "the start exited %s" % code)
    check(not launcher.window().get("found"), "a window was left")
    check("it ends without a window" in launcher.log(), "the reason is not logged")
    check(not launcher.journal(), "the game core was loaded: %s" % launcher.journal()[:3])
    first = launcher.start()
    window = wait_started(launcher)
    second = launcher.start()
    check(second.wait(timeout=60) == 0, "a second ordinary start did not exit 0")
    check(first.poll() is None and launcher.window()["hwnd"] == window["hwnd"],
          "the first ordinary start did not stay the one launcher")


# Texts cross whole, zeros included, both ways; a call whose name is not a
# string reaches nobody.
SHAPES_PAGE = r"""
WenroApp.RegisterCppNotifyCppFunc("whole_reply", function (s) {
  WenroApp.JSNotifyCppFunc("whole_back", s, s.length);
});
WenroApp.JSNotifyCppFunc(5, "number");
WenroApp.JSNotifyCppFunc(null, "null");
WenroApp.JSNotifyCppFunc({}, "object");
WenroApp.JSNotifyCppFunc("whole", "a\u0000b");
"""


def page_call_shapes(make):
    launcher = make(page_script=SHAPES_PAGE)
    launcher.start()
    launcher.wait_window()
    back = launcher.wait_journal("the page's answer to the reply", lambda l: '{"bus":"whole_back"' in l)
    check('{"bus":"whole_back","data":["a\\u0000b",3]}' in back[0], "whole_back %s" % back)
    journal = launcher.journal()
    check(any('type=1001 {"bus":"whole","data":["a\\u0000b"]}' in l for l in journal), "whole not sent whole")
    check('reply 1002 {"bus":"whole_reply","data":["a\\u0000b"]}' in journal, "no whole reply")
    check(not [l for l in journal if '{"bus":""' in l], "a call without a name reached the game core")
    # The log line of the page call keeps the zero and all after it.
    check("Notify JS, business=whole_reply ret: 1 p1: a\0b\n" in launcher.log(), "the page call's line is cut")
    with open(os.path.join(launcher.folder, "debug.log"), encoding="latin-1") as f:
        engine_log = f.read()
    check("a page call whose name is not a string" in engine_log, "the dropped calls are not logged")


def services(scenario, bound):
    def run(make):
        launcher = make(scenarios={name: scenario for name in ("update", "config", "health", "dns", "alt")})
        began = time.time()
        launcher.start()
        launcher.wait_window(bound)
        took = time.time() - began
        print("window after %.1f s with every service %s" % (took, scenario))
    return run


SCENARIOS = {
    "start": start,
    "bridge": bridge,
    "single_instance": single_instance,
    # A second start and the one other process of the name: a working
    # launcher (without its renderer, or still starting) is handed over to;
    # one left hung (its window does not answer, or none comes) is ended.
    "working_without_renderer": working_without_renderer,
    "starting_without_window": starting_without_window,
    "stale_twin": stale_twin("hung", 60),
    "stale_twin_no_window": stale_twin("nowindow", 150),
    "twin_not_started": twin_not_started,
    # The game core's entry point hangs: the load's bound ends the launcher.
    "load_hang": load_hang,
    "update": update,
    "engine_failure": engine_failure,
    "customer_service_without_argument": customer_service_without_argument,
    "customer_service": customer_service,
    "customer_service_drag": customer_service_drag,
    "customer_service_min_vip": customer_service_min_vip,
    "customer_service_vip_waits": customer_service_vip_waits,
    "customer_service_outside": customer_service_outside,
    "customer_service_reopen": customer_service_reopen,
    "httpdns_fallback": httpdns_fallback,
    "httpdns_no_address": httpdns_no_address,
    "unicode_url": unicode_url,
    # Code page 1252 lacks the folder's characters.
    "install_folder_cp1252": install_folder("C.UTF-8", False),
    "role_text_only": role_text_only,
    "page_call_shapes": page_call_shapes,
    "close_while_resolving": close_while_resolving,
    "window_messages": window_messages,
    "tray_menu": tray_menu,
    "exit_hung_start": exit_hung("hang_start"),
    "exit_hung_stop": exit_hung("hang_stop"),
    "exit_hung_send": exit_hung("hang_send"),
    # Event 6 hangs on the exit thread: the window closes after the exit's
    # budget all the same.
    "exit_hung_event": exit_hung("hang_event"),
    "exit_and_updater_quit": exit_and_updater_quit,
    "early_reply": early_reply,
    # The update check runs before the window: three attempts of 3 s with
    # 0.5 s pauses bound it; refused connections and garbage end at once.
    "services_refused": services("refused", 25),
    "services_slow": services("slow", 40),
    "services_garbage": services("malformed", 25),
}

if __name__ == "__main__":
    sys.exit(h.main(SCENARIOS))
