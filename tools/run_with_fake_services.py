#!/usr/bin/env python3
"""Runs one Windows test program against the fake web services.

  run_with_fake_services.py PROGRAM.exe [program arguments]

Starts tools/fake_services.py in this process, writes
<program folder>/bin/config/services.ini pointing every service at it, runs
the program under the Wine emulator (VELLOMO_EMULATOR) with
VELLOMO_FAKE_CONTROL=127.0.0.1:<control port> so that the tests can switch
scenarios and read the journal, and exits with the program's exit code.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_services  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    emulator = os.environ.get("VELLOMO_EMULATOR")
    command = ([emulator] if emulator else []) + [program] + sys.argv[2:]
    fake = fake_services.FakeServices(slow_seconds=3.3, delay_seconds=0.3)
    try:
        folder = os.path.dirname(program)
        fake.write_services_ini(os.path.join(folder, "bin", "config", "services.ini"))
        env = dict(os.environ)
        env["VELLOMO_FAKE_CONTROL"] = "%s:%d" % (fake_services.HOST, fake.state.ports["control"])
        # The program's own folder as working folder, as a user start would.
        return subprocess.call(command, env=env, cwd=folder, timeout=600)
    finally:
        fake.close()


if __name__ == "__main__":
    sys.exit(main())
