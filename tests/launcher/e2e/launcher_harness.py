"""The end-to-end scripts' tools: a private copy of the program folder with
its loopback doubles, Vellomo.exe started under Wine, and looks at its
windows, log and the test game core's journal.

Needs VELLOMO_BUILD_DIR, VELLOMO_SOURCE_DIR and VELLOMO_EMULATOR (CTest sets
them; the run must be inside tools/wine/session.sh).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

BUILD = os.environ["VELLOMO_BUILD_DIR"]
SOURCE = os.environ["VELLOMO_SOURCE_DIR"]
EMULATOR = os.environ["VELLOMO_EMULATOR"]
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import demo_page_server  # noqa: E402
import fake_services  # noqa: E402

MAIN_CLASS = "VellomoClass_2021"
EXE = "Vellomo.exe"
PROBE = os.path.join(BUILD, "tests", "launcher", "e2e", "win_probe.exe")
GAME_CORE = os.path.join(BUILD, "tests", "launcher", "bin", "Vorlund.dll")
UPDATER = os.path.join(BUILD, "tests", "launcher", "launcher_logic_test", "bin", "Update.exe")


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, condition, timeout, step=0.25):
    """condition's first true value, or Failure after timeout seconds."""
    end = time.time() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.time() > end:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)


class Launcher:
    """One program folder with its doubles; several launcher starts may run
    from it."""

    def __init__(self, name, app=None, page_script=None, health="ok", scenarios=None, folder="program"):
        self.run = tempfile.mkdtemp(prefix="e2e-%s-" % name)
        # folder: where the program folder is copied, relative to the run's.
        self.folder = os.path.join(self.run, folder)
        shutil.copytree(os.path.join(BUILD, "program"), self.folder)
        shutil.copy(GAME_CORE, os.path.join(self.folder, "bin", "Vorlund.dll"))
        shutil.copy(UPDATER, os.path.join(self.folder, "bin", "Update.exe"))
        self.services = fake_services.FakeServices(slow_seconds=3.4)
        for listener, scenario in (scenarios or {}).items():
            self.services.set_scenario(listener, scenario)
        self.services.write_services_ini(os.path.join(self.folder, "bin", "config", "services.ini"))
        self.page = demo_page_server.PageServer(health=health)
        if page_script is not None:
            self.page.set_test_script(page_script)
        self.settings = {"main_url": self.page.url(), "channel": "e2e", "description": "Vellomo E2E",
                         "ProcessName": "Vellomo"}
        self.settings.update(app or {})
        self.write_config()
        self.journal_file = os.path.join(self.run, "vorlund.txt")
        self.processes = []
        self.opened_file = os.path.join(self.run, "opened.txt")
        self.saved_associations = self.record_system_browser()

    def write_config(self):
        """bin\\config\\config.ini [app] from the settings (None: left out);
        UTF-16 with its byte-order mark when a value is not ASCII."""
        text = "[app]\r\n" + "".join("%s=%s\r\n" % (k, v) for k, v in self.settings.items() if v is not None)
        encoding = "ascii" if text.isascii() else "utf-16"
        with open(os.path.join(self.folder, "bin", "config", "config.ini"), "w", newline="",
                  encoding=encoding) as f:
            f.write(text)

    def set_app(self, key, value):
        self.settings[key] = value
        self.write_config()

    # -- the system browser's stand-in --------------------------------------
    def wine(self, *args):
        return subprocess.run([EMULATOR] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=60, check=False)

    def record_system_browser(self):
        """Points the session's http and https associations (Wine reads them
        from HKLM only) at win_probe's "opened" command, so that what the
        launcher hands to the system browser is recorded, not opened. Gives
        the previous commands back."""
        saved = {}
        command = '"%s" --out "%s" opened "%%1"' % (win_path(PROBE), win_path(self.opened_file))
        for scheme in ("http", "https"):
            key = "HKLM\\Software\\Classes\\%s\\shell\\open\\command" % scheme
            answer = self.wine("reg", "query", key, "/ve").stdout.decode("utf-8", "replace")
            for line in answer.splitlines():
                if "REG_SZ" in line:
                    saved[key] = line.split("REG_SZ", 1)[1].strip()
            self.wine("reg", "add", key, "/ve", "/d", command, "/f")
        return saved

    def opened(self):
        """The addresses handed to the system browser, in order."""
        try:
            with open(self.opened_file, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n") for line in f]
        except OSError:
            return []

    def release(self, step):
        """Lets the page's "await" step of that name go on (the test game
        core holds its echo until this file exists)."""
        with open("%s.%s" % (self.journal_file, step), "w"):
            pass

    # -- running ----------------------------------------------------------
    def start(self, *args, exe=None, env_extra=None):
        env = dict(os.environ)
        env["VORLUND_JOURNAL"] = win_path(self.journal_file)
        env.update(env_extra or {})
        out = open(os.path.join(self.run, "wine-%d.txt" % len(self.processes)), "wb")
        process = subprocess.Popen([EMULATOR, exe or os.path.join(self.folder, EXE)] + list(args),
                                   cwd=self.folder, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def probe(self, *args):
        out = os.path.join(self.run, "probe.json")
        if os.path.exists(out):
            os.remove(out)
        try:
            ended = subprocess.run([EMULATOR, PROBE, "--out", win_path(out)] + [str(a) for a in args],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL, timeout=60, check=False).returncode
        except subprocess.TimeoutExpired:
            ended = "still running after 60 s"
        try:
            with open(out) as f:
                return json.load(f)
        except (OSError, ValueError):
            # An empty answer reads as "not found"; say so, since a probe
            # that did not run must not pass for a window that is not there.
            print("note: the probe %s gave no answer (exit: %s)" % (list(args), ended), flush=True)
            return {}

    def probe_started(self, *args):
        """Starts a probe that runs on beside the test; the returned function
        waits for it and gives its answer."""
        self.started_probes = getattr(self, "started_probes", 0) + 1
        out = os.path.join(self.run, "probe-%d.json" % self.started_probes)
        process = subprocess.Popen([EMULATOR, PROBE, "--out", win_path(out)] + [str(a) for a in args],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        if args[0] in ("whenshown", "clickwhenshown"):
            # It looks from now on: what it waits for cannot come before.
            wait_for("the %s probe to look" % args[0],
                     lambda: os.path.exists(out + ".ready") or process.poll() is not None, 60)

        def answer(timeout=180):
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            try:
                with open(out) as f:
                    return json.load(f)
            except (OSError, ValueError):
                return {}
        return answer

    def window(self, class_name=MAIN_CLASS, title=None):
        return self.probe("window", class_name, *([title] if title else []))

    def wait_window(self, timeout=30, class_name=MAIN_CLASS, **state):
        """The main window (or the first of class_name) once it exists and has every given state."""
        def ready():
            w = self.window(class_name)
            return w if w.get("found") and all(w.get(k) == v for k, v in state.items()) else None
        return wait_for("the main window %s" % (state or ""), ready, timeout)

    def windows(self, class_name):
        """How many top-level windows of that class the launcher's processes
        have; -1 when the probe gave no answer."""
        return self.probe("windows", class_name, EXE).get("count", -1)

    def count(self):
        """How many launcher processes run; -1 when the probe gave no answer,
        so that a wait for none cannot end on a probe that did not run."""
        return self.probe("count", EXE).get("count", -1)

    def code_page(self):
        """The ANSI code page of the session's processes (as the environment
        sets it: Wine's follows the Unix locale)."""
        return self.probe("acp").get("acp", 0)

    def post(self, message, wparam=0, lparam=0, class_name=MAIN_CLASS, hwnd=None):
        """Posts to the first window of the class, or to the window hwnd
        when given (a window found earlier: never to a later one)."""
        # A probe that gives no answer at all mostly did not run (a Wine
        # process that could not start under load): it is asked again.
        target = class_name if hwnd is None else "hwnd:%d" % hwnd
        for attempt in range(3):
            answer = self.probe("post", target, message, wparam, lparam)
            if answer:
                return answer.get("posted") == 1
            print("the probe gave no answer to post 0x%x; asking again" % message, file=sys.stderr)
        return False

    # -- records ----------------------------------------------------------
    def journal(self):
        try:
            with open(self.journal_file, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n") for line in f]
        except OSError:
            return []

    def wait_journal(self, what, predicate, timeout=20):
        return wait_for(what, lambda: [l for l in self.journal() if predicate(l)], timeout)

    def log(self):
        try:
            with open(os.path.join(self.folder, "bin", "logs", "Vellomo.log"), encoding="latin-1") as f:
                return f.read()
        except OSError:
            return ""

    def print_started(self):
        """What each program this launcher started printed (Wine's own lines
        among them), and whether it still runs: a program that never got to
        its log shows why here."""
        for i, process in enumerate(self.processes):
            state = "runs" if process.poll() is None else "ended with %s" % process.returncode
            try:
                with open(os.path.join(self.run, "wine-%d.txt" % i), encoding="latin-1") as f:
                    out = f.read()[-3000:]
            except OSError:
                out = ""
            print("---- program %d (%s); its output:\n%s" % (i, state, out))

    def services_requests(self):
        with self.services.state.lock:
            return list(self.services.state.journal)

    def page_requests(self):
        return [r for r in self.page.requests() if not r["path"].startswith("/domain/")]

    @staticmethod
    def query_pairs(query):
        return urllib.parse.parse_qsl(query, keep_blank_values=True)

    # -- ending -----------------------------------------------------------
    def close(self):
        """Ends every launcher of the session and the doubles."""
        if self.count():
            self.post(0x0010, 9999, 0)  # WM_CLOSE with the real close code.
            try:
                wait_for("the launcher to end", lambda: self.count() == 0, 15)
            except Failure:
                print("killing what is left: %s" % self.probe("kill", EXE))
                wait_for("the launcher's processes to go", lambda: self.count() == 0, 15)
        for process in self.processes:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
        self.page.close()
        self.services.close()
        for key, command in self.saved_associations.items():
            self.wine("reg", "add", key, "/ve", "/d", command, "/f")


def main(scenarios):
    """Runs the scenario named on the command line (a function of one
    Launcher-making argument); prints the failure and exits 1 on one."""
    name = sys.argv[1] if len(sys.argv) > 1 else ""
    if name not in scenarios:
        print("scenarios: " + ", ".join(sorted(scenarios)), file=sys.stderr)
        return 2
    made = []

    def make(*args, **kwargs):
        launcher = Launcher(name, *args, **kwargs)
        made.append(launcher)
        return launcher

    try:
        scenarios[name](make)
    except Failure as failure:
        print("FAILED: %s" % failure)
        for launcher in made:
            print("---- log of %s\n%s" % (launcher.folder, launcher.log()[-6000:]))
            print("---- game core journal\n" + "\n".join(launcher.journal()[-60:]))
            launcher.print_started()
        return 1
    finally:
        # Last made first: each gives back the associations it found.
        for launcher in reversed(made):
            launcher.close()
        for launcher in made:
            shutil.rmtree(launcher.run, ignore_errors=True)
    print("PASSED: %s" % name)
    return 0
