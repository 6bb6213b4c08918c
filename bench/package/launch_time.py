#!/usr/bin/env python3
"""Time from launching the installed program to its window being up, from the unpacked package.

    python3 bench/package/launch_time.py build/packages/stillpoint_*.deb [--runs N]

Unpacks the runtime package into a scratch root and starts usr/bin/stillpoint as the desktop
launcher does (--user-data-folder, a scratch XDG_DATA_HOME), N times. The program reads commands
from its standard input once its window is shown and its event loop runs; the screenshot command
(183), sent at launch, is answered then. So each run measures launch -> screenshot file, then the
cost of one screenshot on its own (a second one), and reports the difference: launch -> window
shown and taking commands. Runs on the display in DISPLAY, else offscreen (QT_QPA_PLATFORM).
The first run also creates the data folder; the others find it.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def wait_for(pattern, count, deadline):
    while time.monotonic() < deadline:
        if len(glob.glob(pattern)) >= count:
            return time.monotonic()
        time.sleep(0.002)
    raise SystemExit("timed out waiting for %s" % pattern)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("deb")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="stillpoint-launch-")
    try:
        root = os.path.join(scratch, "root")
        subprocess.run(["dpkg-deb", "-x", args.deb, root], check=True)
        program = os.path.join(root, "usr", "bin", "stillpoint")
        data_home = os.path.join(scratch, "data")
        shots = os.path.join(data_home, "stillpoint", "screenshots", "*.jpg")
        env = {"PATH": "/usr/bin:/bin", "HOME": scratch, "XDG_DATA_HOME": data_home,
               "XDG_RUNTIME_DIR": scratch, "STILLPOINT_COMMAND_INPUT": "stdin"}
        if os.environ.get("DISPLAY"):
            env["DISPLAY"] = os.environ["DISPLAY"]
            if os.environ.get("XAUTHORITY"):
                env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        else:
            env["QT_QPA_PLATFORM"] = os.environ.get("QT_QPA_PLATFORM", "offscreen")

        to_window, shot_cost, first = [], [], None
        for run in range(args.runs):
            shutil.rmtree(os.path.dirname(shots), ignore_errors=True)
            start = time.monotonic()
            process = subprocess.Popen([program, "--user-data-folder"], stdin=subprocess.PIPE, env=env,
                                       cwd=scratch, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            process.stdin.write(b"183\n")
            process.stdin.flush()
            answered = wait_for(shots, 1, start + 60)
            # The second screenshot needs a new second for its file name.
            time.sleep(max(0.0, 1.05 - (time.time() % 1.0)))
            sent = time.monotonic()
            process.stdin.write(b"183\n")
            process.stdin.flush()
            second = wait_for(shots, 2, sent + 30)
            process.stdin.write(b"105\n")
            process.stdin.close()
            if process.wait(timeout=60) != 0:
                raise SystemExit("the program exited with status %d" % process.returncode)
            cost = second - sent
            if run == 0:
                first = answered - start - cost
            else:
                to_window.append(answered - start - cost)
            shot_cost.append(cost)
        print("program: %s" % program)
        print("first start (creates the data folder): %.0f ms to the window" % (first * 1000))
        if to_window:
            print("later starts (%d): median %.0f ms, min %.0f ms, max %.0f ms to the window"
                  % (len(to_window), statistics.median(to_window) * 1000, min(to_window) * 1000,
                     max(to_window) * 1000))
        print("one screenshot: median %.0f ms (subtracted)" % (statistics.median(shot_cost) * 1000))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
