#!/usr/bin/env python3
"""Runs the browser library's test program against both loopback doubles.

  with_services.py PROGRAM.exe [program arguments]

Starts tools/fake_services.py in this process (its HTTP-DNS listener is the
library's lookup service; the program reads its control address from
VELLOMO_FAKE_CONTROL), then hands over to tests/engine/page_server.py, which
serves the pages and runs the program under the Wine emulator.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "engine"))
import fake_services  # noqa: E402
import page_server  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    # A slow lookup answers just after the library's 3 s step time-out.
    fake = fake_services.FakeServices(slow_seconds=3.3, delay_seconds=0.3)
    try:
        os.environ["VELLOMO_FAKE_CONTROL"] = "%s:%d" % (fake_services.HOST, fake.state.ports["control"])
        return page_server.main()
    finally:
        fake.close()


if __name__ == "__main__":
    sys.exit(main())
