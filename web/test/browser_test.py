#!/usr/bin/env python3
"""The web build in a real browser: headless Chromium, driven through chromedriver, plays the
page served from localhost. It sees the title picture on the canvas, starts a round with Enter
and sees the blocks, the paddle and the text, launches a ball, hides and shows the tab (the
console switched away and back: the leaving sound, then the picture again), and reloads to find
the best time kept. Every check looks at canvas captures or at what the page recorded; waits are
bounded but never decide a result.

The title and the round at rest must match, pixel for pixel, what the desktop build draws
(run headless with the same data files): the same game code renders the same pictures.

Usage: browser_test.py WEB_BUILD_FOLDER DATA_FOLDER DESKTOP_GAME
"""
import base64
import shutil
import subprocess
import tempfile
import zlib
import functools
import http.server
import os
import struct
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.dirname(here)]
import serve  # noqa: E402
import webdriver  # noqa: E402

WAIT_SECONDS = 90  # the longest any one step may take on a slow, busy machine
ENTER, SPACE, F10 = "\ue007", " ", "\ue03a"


class Failure(Exception):
    pass


def wait_until(what, condition, timeout=WAIT_SECONDS):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.2)


class Picture:
    """A canvas capture: width, height and RGBA bytes."""

    def __init__(self, width, height, rgba):
        self.width, self.height, self.rgba = width, height, rgba

    def pixel(self, x, y):
        at = (y * self.width + x) * 4
        return self.rgba[at], self.rgba[at + 1], self.rgba[at + 2]

    def count(self, box, test):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(*self.pixel(x, y)))

    def differs(self, other, box):
        x0, y0, x1, y1 = box
        return any(self.pixel(x, y) != other.pixel(x, y)
                   for y in range(y0, y1) for x in range(x0, x1))


def read_png(path):
    """An 8-bit RGB PNG, as the desktop's frame capture writes it, as a Picture."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG file")
    at, chunks, header = 8, [], None
    while at + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + size
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 2 or interlace != 0:
        raise Failure(f"{path}: not 8-bit RGB")
    raw = zlib.decompress(b"".join(chunks))
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 3] if x >= 3 else 0
            up, corner = previous[x], previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    rgba = bytearray(width * height * 4)
    for y, line in enumerate(rows):
        for x in range(width):
            rgba[(y * width + x) * 4:(y * width + x) * 4 + 4] = bytes((*line[x * 3:x * 3 + 3], 255))
    return Picture(width, height, bytes(rgba))


def desktop_frames(game, data, work):
    """The title and a round at rest as the desktop build shows them, captured headless."""
    for name in os.listdir(data):
        shutil.copy(os.path.join(data, name), work)
    with open(os.path.join(work, "pads.txt"), "w") as script:
        script.write("3 tap start\n")
    frames = {}
    for name, steps in (("title", None), ("round", "pads.txt")):
        env = {k: v for k, v in os.environ.items() if not k.startswith("BLOCKBREAK_")}
        env.update(BLOCKBREAK_FRONTEND="headless", BLOCKBREAK_VSYNC="unthrottled",
                   BLOCKBREAK_AUDIO="none", BLOCKBREAK_SOUND_PACE="instant",
                   BLOCKBREAK_CAPTURE=f"{name}.png")
        env["BLOCKBREAK_EXIT_FRAME"] = "2" if steps is None else "40"
        if steps:
            env["BLOCKBREAK_PAD_SCRIPT"] = steps
        subprocess.run([game], cwd=work, env=env, check=True, timeout=WAIT_SECONDS,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        frames[name] = read_png(os.path.join(work, f"{name}.png"))
    return frames


def wav_data_bytes(path):
    """The size of a WAV file's sample data."""
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"data":
            return min(size, len(data) - at - 8)
        at += 8 + size + (size & 1)
    raise Failure(f"no data chunk in {path}")


# Regions of the 640x480 round picture: the text lines, the wall of blocks, the paddle at rest,
# and the play field between them.
TEXT = (8, 8, 360, 44)
BLOCKS = (120, 50, 520, 250)
PADDLE = (280, 380, 360, 440)
FIELD = (0, 50, 640, 480)


def orange(r, g, b):
    return r > 170 and 80 < g < 230 and b < 150


def paddle_colour(r, g, b):
    return g > 140 and b > 140 and r < g


def white(r, g, b):
    return r > 200 and g > 200 and b > 200


def hide_and_show(browser):
    """Hides the page's tab behind a new one for a second, then shows it again."""
    first = browser.command("GET", "/window")
    tab = browser.command("POST", "/window/new", {"type": "tab"})["handle"]
    browser.command("POST", "/window", {"handle": tab})
    time.sleep(1)
    browser.command("DELETE", "/window")
    browser.command("POST", "/window", {"handle": first})


class Page:
    def __init__(self, browser, url):
        self.browser, self.url = browser, url

    def open(self):
        self.browser.open(self.url)
        wait_until("the page's host", lambda: self.browser.run(
            "return !!(window.blockbreak && document.getElementById('screen'))"))

    def frames(self):
        return self.browser.run("return window.blockbreak.frames")

    def capture(self):
        answer = self.browser.run("""
            const canvas = document.getElementById('screen');
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
            let text = '';
            for (let i = 0; i < pixels.data.length; i += 32768)
              text += String.fromCharCode.apply(null, pixels.data.subarray(i, i + 32768));
            return [canvas.width, canvas.height, btoa(text)];""")
        return Picture(answer[0], answer[1], base64.b64decode(answer[2]))

    def next_capture(self):
        """A capture of a frame shown after this call."""
        seen = self.frames()
        wait_until("a new frame", lambda: self.frames() >= seen + 2)
        return self.capture()

    def press(self, key):
        self.browser.keys(("down", key), ("pause", 150), ("up", key))

    def sounds(self):
        return self.browser.run("return window.blockbreak.soundLog")


def same(capture, reference, box=(0, 0, 640, 480)):
    return (capture.width, capture.height) == (reference.width, reference.height) and \
        not capture.differs(reference, box)


def has_text(capture):
    return capture.count(TEXT, white) > 300


def looks_like_round(capture, reference):
    """Blocks, paddle and text, where a ball in play may hide a little of each."""
    return (capture.width, capture.height) == (640, 480) and has_text(capture) and \
        capture.count(BLOCKS, orange) > 0.8 * reference.count(BLOCKS, orange) and \
        capture.count(PADDLE, paddle_colour) > 0.5 * reference.count(PADDLE, paddle_colour)


def run(folder, data, game):
    startup_bytes = wav_data_bytes(os.path.join(data, "WindowsLogon.wav"))
    leaving_bytes = wav_data_bytes(os.path.join(data, "WindowsLogoff.wav"))
    with tempfile.TemporaryDirectory() as work:
        desktop = desktop_frames(os.path.abspath(game), os.path.abspath(data), work)
    title, at_rest = desktop["title"], desktop["round"]
    if not looks_like_round(at_rest, at_rest):
        raise Failure("the desktop's round has no blocks, paddle or text where they belong")

    handler = functools.partial(serve.Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    try:
        with webdriver.Browser(timeout=WAIT_SECONDS) as browser:
            page = Page(browser, url)
            page.open()

            # The title picture exactly as the desktop shows it, and the start-up sound on
            # the blocking device.
            wait_until("the title picture on the canvas", lambda: same(page.capture(), title))
            sounds = page.sounds()
            if not any(s["device"] == 1 and s["bytes"] == startup_bytes for s in sounds):
                raise Failure(f"no start-up sound of {startup_bytes} bytes: {sounds}")
            print("ok: title picture and start-up sound")

            # Enter starts a round: the field (blocks, paddle, walls) exactly as the desktop
            # draws it, and the record and time lines above it.
            page.press(ENTER)
            wait_until("a round on the canvas", lambda: same(page.capture(), at_rest, FIELD))
            resting = page.next_capture()
            if not same(resting, at_rest, FIELD) or not has_text(resting):
                raise Failure("the round at rest differs from the desktop's or has no text")
            print("ok: a round with blocks, paddle and text")

            # Space launches a ball straight ahead: the field changes.
            page.press(SPACE)
            wait_until("a ball in the field", lambda: page.capture().differs(at_rest, FIELD))
            print("ok: a ball launched")

            # The page's comforts: M mutes (the devices keep their pace), F10 saves the shown
            # picture as a numbered PNG.
            page.press("m")
            if not browser.run("return window.blockbreak.muted"):
                raise Failure("M did not mute the page")
            page.press(F10)
            wait_until("the screenshot", lambda: "screenshot: blockbreak-0001.png" in
                       browser.run("return window.blockbreak.output"))
            page.press("m")
            print("ok: muted and unmuted; a screenshot saved")

            # The tab hidden and shown: the console goes away (the game's release plays the
            # leaving sound on the blocking device) and comes back (the round is shown again).
            heard = len(page.sounds())
            shown_before = page.frames()
            hide_and_show(browser)
            wait_until("the leaving sound", lambda: any(
                s["device"] == 1 and s["bytes"] == leaving_bytes for s in page.sounds()[heard:]))
            wait_until("frames after the return", lambda: page.frames() > shown_before + 2)
            wait_until("the round shown again",
                       lambda: looks_like_round(page.next_capture(), at_rest))
            print("ok: hidden and shown: leaving sound, round back")

            # The best time: recode.dat written into the game's folder is kept in the
            # browser's storage; after each reload the round shows it in the record line,
            # where the desktop's run without a record shows the default.
            browser.run("FS.writeFile('/play/recode.dat', '61234\\nWEBTEST\\n')")
            wait_until("recode.dat in the browser's storage", lambda: browser.run(
                "return localStorage.getItem('blockbreak/recode.dat')") == "61234\nWEBTEST\n")
            record_line = (8, 8, 360, 24)
            kept = None
            for reload in range(2):
                page.open()
                wait_until("the title after a reload", lambda: same(page.capture(), title))
                if reload == 0:
                    # A switch away in the title's pad loop, outside the console lock: the
                    # release runs at once, from the pad poll, and still plays its sound.
                    # The start-up sound may still fill the blocking device, which then takes
                    # the leaving sound in pieces as room frees: the new page's log holds
                    # exactly the two sounds' bytes on that device once both are played.
                    hide_and_show(browser)
                    wait_until("the leaving sound from the title", lambda: sum(
                        s["bytes"] for s in page.sounds() if s["device"] == 1) ==
                        startup_bytes + leaving_bytes)
                page.press(ENTER)
                wait_until("a round after a reload",
                           lambda: same(page.capture(), at_rest, FIELD))
                shown = page.next_capture()
                if not shown.differs(at_rest, record_line):
                    raise Failure("the record line shows no kept best time after a reload")
                if kept is not None and shown.differs(kept, record_line):
                    raise Failure("the record line changed between reloads")
                kept = shown
            print("ok: switched away from the title; best time kept across reloads")
    finally:
        server.shutdown()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    try:
        run(sys.argv[1], sys.argv[2], sys.argv[3])
    except (Failure, webdriver.WebDriverError, subprocess.SubprocessError) as error:
        print(f"FAIL: {error}")
        sys.exit(1)
    print("browser test passed")


if __name__ == "__main__":
    main()
