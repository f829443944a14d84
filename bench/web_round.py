#!/usr/bin/env python3
"""The page as a benchmark: headless Chromium plays a round of the browser build (Enter starts
it, then balls are launched and the paddle swept, over and over) and prints the frame rate the
game's thread could reach: frames drawn over the time it ran between its waits, the figure the
page's status line calls "possible". Compare it with the desktop's game_round run with
BLOCKBREAK_GS_THREAD=0, in the same minutes.

Usage: web_round.py WEB_BUILD_FOLDER [SECONDS] [RUNS]   (defaults 30 and 3; the best run is
                                                          printed after every run's figure)
"""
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


def one_run(url, seconds):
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
        frames0, busy0 = counters(browser)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            press(browser, SPACE)
            press(browser, LEFT, 400)
            press(browser, RIGHT, 400)
        frames1, busy1 = counters(browser)
    frames, busy = frames1 - frames0, busy1 - busy0
    return frames * 1000.0 / busy if busy > 0 else 0.0, frames


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    handler = functools.partial(serve.Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    best = 0.0
    for run in range(runs):
        possible, frames = one_run(url, seconds)
        best = max(best, possible)
        print(f"run {run + 1}: {possible:.1f} possible frames per second ({frames} frames)",
              flush=True)
    print(f"best: {best:.1f} possible frames per second")
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
