#!/usr/bin/env python3
"""Process start to first presented frame of the release `ombrel`.

Run under scripts/with-xvfb: starts the program ten times with
CORVANE_NATIVE_STARTUP_PROFILE=1 and a fresh configuration home, measures from
just before the spawn to the first-present line on standard error, then closes
the program with SIGTERM. Prints the median and the slowest run.
"""
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
exe = os.path.join(root, "build", "release", "src", "ombrel")
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
times = []
for _ in range(runs):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, OMBREL_CONFIG_HOME=home, CORVANE_NATIVE_STARTUP_PROFILE="1", NO_COLOR="1")
        start = time.monotonic()
        p = subprocess.Popen([exe], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        buffer = b""
        seen = None
        while seen is None and time.monotonic() - start < 30:
            ready, _, _ = select.select([p.stderr], [], [], 1.0)
            if not ready:
                continue
            chunk = os.read(p.stderr.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            if b"first_present" in buffer:
                seen = time.monotonic() - start
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
        if seen is None:
            sys.exit("no first-present line:\n" + buffer.decode(errors="replace"))
        times.append(seen * 1000.0)
print("first present: median %.1f ms, slowest %.1f ms over %d runs (%s)" %
      (statistics.median(times), max(times), len(times), ", ".join("%.0f" % t for t in times)))
