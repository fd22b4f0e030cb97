#!/usr/bin/env python3
"""End-to-end scenarios of the launcher program, one per CTest entry:

  launcher_e2e.py SCENARIO

Each starts Vellomo.exe from a private copy of the program folder, with the
loopback service doubles, the page server and the test game core, and checks
what the user and the outside programs would see.
"""

import re
import sys
import time

import launcher_harness as h
from launcher_harness import check, wait_for

WM_CLOSE = 0x0010
WM_SECOND_INSTANCE = 0x1B70


def wait_started(launcher, timeout=40):
    """The window, once the page has loaded (game core event 4)."""
    window = launcher.wait_window(timeout)
    launcher.wait_journal("the first load end (event 4)", lambda l: l == "event 4 0", timeout)
    return window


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


SCENARIOS = {
    "start": start,
}

if __name__ == "__main__":
    sys.exit(h.main(SCENARIOS))
