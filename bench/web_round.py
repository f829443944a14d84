#!/usr/bin/env python3
"""The page as a benchmark: headless Chromium plays a round of the browser build (Enter starts
it, then balls are launched and the paddle swept, over and over) and prints the frame rate the
game's thread could reach: frames drawn over the time it ran between its waits, the figure the
page's status line calls "possible". Compare it with the desktop's game_round run with
BLOCKBREAK_GS_THREAD=0, in the same minutes.

Usage: web_round.py WEB_BUILD_FOLDER [SECONDS] [RUNS]   (defaults 30 and 3; the best run is
                                                          printed after every run's figure)
       web_round.py --profile WEB_BUILD_FOLDER [SECONDS]
With --profile, one run under Chromium's sampling profiler, then the functions that took the most
time by themselves. The WebAssembly functions have names where the program was linked with them:
configure the web build with -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs.
"""
import collections
import functools
import http.server
import os
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
web = os.path.join(os.path.dirname(here), "web")
sys.path[:0] = [web, os.path.join(web, "test")]
import serve  # noqa: E402
import webdriver  # noqa: E402

ENTER, SPACE, LEFT, RIGHT = "\ue007", " ", "\ue012", "\ue014"


def counters(browser):
    return browser.run("return [window.blockbreak.frames, window.blockbreak.busyMs]")


def press(browser, key, ms=150):
    browser.keys(("down", key), ("pause", ms), ("up", key))


def cdp(browser, command, params=None):
    """A Chrome DevTools Protocol command through chromedriver."""
    return browser.command("POST", "/goog/cdp/execute", {"cmd": command, "params": params or {}})


def print_profile(profile, frames, top=25):
    """Self time by function, as shares of the time the page was not idle and in milliseconds
    per frame shown."""
    nodes = {node["id"]: node["callFrame"] for node in profile["nodes"]}
    self_time = collections.Counter()
    for sample, delta in zip(profile["samples"], profile["timeDeltas"][1:] + [0]):
        frame = nodes[sample]
        self_time[frame["functionName"] or frame.get("url", "?")] += delta
    busy = sum(self_time.values()) - self_time.pop("(idle)", 0)
    print("self time, share of the page's busy time and milliseconds a frame (\"(program)\" is "
          "the browser's own work):")
    for name, time_us in self_time.most_common(top):
        per_frame = time_us / 1000.0 / frames if frames else 0.0
        print(f"{100.0 * time_us / busy:5.1f}%  {per_frame:6.3f} ms  {name[:130]}")


def one_run(url, seconds, profile=False):
    with webdriver.Browser(timeout=90) as browser:
        browser.open(url)
        deadline = time.monotonic() + 90
        while not browser.run("return !!(window.blockbreak && window.blockbreak.frames > 0)"):
            if time.monotonic() > deadline:
                raise RuntimeError("the page showed no title")
            time.sleep(0.2)
        time.sleep(1)  # the title waits for a key once it is shown
        press(browser, ENTER)
        time.sleep(2)  # the round's first frames (loading the field) are not measured
        if profile:
            cdp(browser, "Profiler.enable")
            cdp(browser, "Profiler.setSamplingInterval", {"interval": 200})
            cdp(browser, "Profiler.start")
        frames0, busy0 = counters(browser)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            press(browser, SPACE)
            press(browser, LEFT, 400)
            press(browser, RIGHT, 400)
        frames1, busy1 = counters(browser)
        if profile:
            print_profile(cdp(browser, "Profiler.stop")["profile"], frames1 - frames0)
    frames, busy = frames1 - frames0, busy1 - busy0
    return frames * 1000.0 / busy if busy > 0 else 0.0, frames


def main():
    args = sys.argv[1:]
    profile = bool(args) and args[0] == "--profile"
    if profile:
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    folder = args[0]
    seconds = float(args[1]) if len(args) > 1 else 30.0
    runs = 1 if profile else (int(args[2]) if len(args) > 2 else 3)
    handler = functools.partial(serve.Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    best = 0.0
    for run in range(runs):
        possible, frames = one_run(url, seconds, profile)
        best = max(best, possible)
        print(f"run {run + 1}: {possible:.1f} possible frames per second ({frames} frames)",
              flush=True)
    print(f"best: {best:.1f} possible frames per second")
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
