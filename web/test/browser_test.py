#!/usr/bin/env python3
"""The web build in a real browser: headless Chromium, driven through chromedriver, plays the
page served from localhost by the page's server. It sees the title picture on the canvas, starts
a round with Enter and sees the blocks, the paddle and the text, launches a ball, hides and shows
the tab (the console switched away and back: the leaving sound, then the picture again), and
reloads to find the best time and the page's settings kept. On a phone's screen with touch it
plays by the touch controls (start, the stick, a launch, both at once) and finds them laid out
beside the picture, upright and sideways. With the server stopped, the page still loads from its
service worker and plays; a rebuilt page replaces the kept one. The server itself serves nothing
of the build tree around the page's folder. Every check looks at canvas captures, element boxes
or at what the page recorded; waits are bounded but never decide a result.

The title and the round at rest must match, pixel for pixel, what the desktop build draws
(run headless with the same data files): the same game code renders the same pictures.

Usage: browser_test.py PAGE_FOLDER DATA_FOLDER DESKTOP_GAME
(PAGE_FOLDER is the web build's page/ folder; BLOCKBREAK_WEB_SCREENSHOTS names a folder to keep
screenshots of the page at a desktop's and a phone's sizes in.)
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keeps the source tree free of caches
sys.path[:0] = [here]
import webdriver  # noqa: E402

WEB_SOURCE = os.path.dirname(here)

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
        if os.path.isfile(os.path.join(data, name)):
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


class Server:
    """The page's server (web/serve.py) on a folder, in its own process, so that stopping it
    is the network gone; started again on the same port, the page keeps its address."""

    def __init__(self, folder, port=0):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(WEB_SOURCE, "serve.py"), folder, str(port)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.stop()
            raise Failure(f"the page's server did not start on {folder}")
        self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])

    def status(self, path):
        try:
            with urllib.request.urlopen(self.url + path.lstrip("/"), timeout=WAIT_SECONDS) as answer:
                return answer.status
        except urllib.error.HTTPError as error:
            return error.code

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(WAIT_SECONDS)


def check_server_serves_page_only(page_folder):
    """The build tree around the page's folder stays unseen: its files and folders answer 404,
    as does any listing; the page's own files answer 200."""
    tree = os.path.dirname(os.path.abspath(page_folder))
    outside = ["CMakeCache.txt", "build.ninja", ".ninja_log", "CMakeFiles/"]
    missing = [name for name in outside if not os.path.exists(os.path.join(tree, name))]
    if missing:
        raise Failure(f"the build tree has no {missing}: nothing to check the server against")
    server = Server(page_folder)
    try:
        for path in outside + ["../CMakeCache.txt", "%2e%2e/CMakeCache.txt", "icons/"]:
            if server.status(path) != 404:
                raise Failure(f"the server answers {server.status(path)} for {path}")
        for path in ["", "index.html", "sw.js", "manifest.webmanifest", "blockbreak.wasm"]:
            if server.status(path) != 200:
                raise Failure(f"the server answers {server.status(path)} for the page's {path!r}")
    finally:
        server.stop()
    print("ok: the server answers 404 outside the page's files")


# The ball in flight, between the wall of blocks and the paddle; no wall or floor there is white.
BALL_SPACE = (40, 256, 600, 376)
# The floor beside the paddle's resting place, where the stick takes it.
PADDLE_LANE = (40, 370, 600, 450)


def ball_in_flight(capture):
    return capture.count(BALL_SPACE, white) >= 6


def paddle_moved(capture, at_rest):
    return capture.count(PADDLE, paddle_colour) < 0.5 * at_rest.count(PADDLE, paddle_colour)


def settled(page):
    """A capture whose field equals the one before it: nothing moves there (the round's clock
    above it runs on)."""
    first = page.next_capture()
    second = page.next_capture()
    return second if not second.differs(first, FIELD) else None


class Touch:
    """Touch input through the DevTools protocol: fingers on page elements by their ids."""

    def __init__(self, browser):
        self.browser = browser

    def centre(self, element_id, dx=0.0):
        """An element's centre, moved by dx of its width to the side."""
        box = self.browser.run(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];", element_id)
        return box[0] + box[2] * (0.5 + dx), box[1] + box[3] / 2

    def send(self, kind, points):
        self.browser.cdp("Input.dispatchTouchEvent", {"type": kind, "touchPoints": [
            {"x": x, "y": y, "id": finger} for finger, (x, y) in enumerate(points)]})

    def tap(self, element_id):
        self.send("touchStart", [self.centre(element_id)])
        time.sleep(0.15)
        self.send("touchEnd", [])


def set_screen(browser, width, height, touch):
    if touch:
        browser.cdp("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    else:
        browser.cdp("Emulation.clearDeviceMetricsOverride")
    browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})


def keep_screenshot(browser, name):
    folder = os.environ.get("BLOCKBREAK_WEB_SCREENSHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".png"), "wb") as file:
            file.write(base64.b64decode(browser.command("GET", "/screenshot")))


def check_layout(browser, orientation, fill=0.97):
    """The touch controls within the screen, off the picture and big enough for a finger; the
    picture at its aspect, taking at least `fill` of the screen's narrow side (on a small screen
    held sideways the picture gives way to the controls beside it)."""
    layout = browser.run("""
        const box = (e) => { const r = e.getBoundingClientRect();
                             return [r.left, r.top, r.right, r.bottom]; };
        return {
          screen: [innerWidth, innerHeight],
          touch: document.body.classList.contains('touch'),
          picture: box(document.getElementById('screen')),
          controls: [...document.querySelectorAll('#stick, .pad button, #bar button')]
                      .map((e) => [e.id || e.textContent, box(e)]),
        };""")
    width, height = layout["screen"]
    if not layout["touch"]:
        raise Failure(f"no touch controls on a {orientation} touch screen")
    left, top, right, bottom = layout["picture"]
    shown_width, shown_height = right - left, bottom - top
    if abs(shown_width / shown_height - 4 / 3) > 0.02:
        raise Failure(f"{orientation}: the picture is {shown_width}x{shown_height}")
    if (shown_width if width < height else shown_height) < fill * min(width, height):
        raise Failure(f"{orientation}: the picture is {shown_width}x{shown_height} on {width}x{height}")
    for name, (x0, y0, x1, y1) in layout["controls"]:
        if x0 < 0 or y0 < 0 or x1 > width or y1 > height:
            raise Failure(f"{orientation}: {name} at {x0},{y0}..{x1},{y1} is off the screen")
        if x0 < right and left < x1 and y0 < bottom and top < y1:
            raise Failure(f"{orientation}: {name} covers the picture")
        if (name == "stick" or name.startswith("touch-")) and min(x1 - x0, y1 - y0) < 28:
            raise Failure(f"{orientation}: {name} is {x1 - x0}x{y1 - y0}, too small to touch")
    print(f"ok: touch controls laid out {orientation}")


def play_by_touch(page, touch, title, at_rest):
    """On a phone's screen: start, a launch, the stick, select, then stick and launch at once."""
    touch.tap("touch-start")
    wait_until("a round started by touch", lambda: same(page.capture(), at_rest, FIELD))
    print("ok: a touch on start begins a round")

    touch.send("touchStart", [touch.centre("touch-l2")])
    wait_until("a ball launched by touch", lambda: ball_in_flight(page.capture()))
    touch.send("touchEnd", [])
    print("ok: the L2 button launches a ball")

    touch.send("touchStart", [touch.centre("stick")])
    touch.send("touchMove", [touch.centre("stick", dx=-0.45)])
    wait_until("the paddle moved by the stick", lambda: paddle_moved(page.capture(), at_rest))
    touch.send("touchEnd", [])
    print("ok: the stick moves the paddle")

    touch.tap("touch-select")
    wait_until("the title after select", lambda: same(page.capture(), title))
    touch.tap("touch-start")
    # The light stays where the last round turned it: this round's resting picture is its own.
    wait_until("a new round", lambda: has_text(page.capture()))
    rest = wait_until("the new round at rest", lambda: settled(page))
    if rest.count(PADDLE, paddle_colour) < 0.5 * at_rest.count(PADDLE, paddle_colour):
        raise Failure("the new round shows no paddle at its resting place")
    # Two fingers at once, the stick pushed aside and L2 held: each shows on the canvas.
    touch.send("touchStart", [touch.centre("stick")])
    touch.send("touchMove", [touch.centre("stick", dx=0.45)])
    touch.send("touchStart", [touch.centre("stick", dx=0.45), touch.centre("touch-l2")])
    seen = {"ball": False, "paddle": False}

    def both():
        capture = page.capture()
        seen["ball"] = seen["ball"] or ball_in_flight(capture)
        seen["paddle"] = seen["paddle"] or paddle_moved(capture, rest)
        return seen["ball"] and seen["paddle"]
    wait_until(f"the stick and a launch at once (seen: {seen})", both)
    touch.send("touchEnd", [])
    print("ok: two fingers move the paddle and launch at once")


def run(folder, data, game):
    startup_bytes = wav_data_bytes(os.path.join(data, "WindowsLogon.wav"))
    leaving_bytes = wav_data_bytes(os.path.join(data, "WindowsLogoff.wav"))
    check_server_serves_page_only(folder)
    with tempfile.TemporaryDirectory() as work:
        desktop = desktop_frames(os.path.abspath(game), os.path.abspath(data), work)
    title, at_rest = desktop["title"], desktop["round"]
    if not looks_like_round(at_rest, at_rest):
        raise Failure("the desktop's round has no blocks, paddle or text where they belong")

    with tempfile.TemporaryDirectory() as work:
        # A copy of the page, which the last step rebuilds as a changed page.
        page_folder = os.path.join(work, "page")
        shutil.copytree(folder, page_folder)
        server = Server(page_folder)
        try:
            with webdriver.Browser(timeout=WAIT_SECONDS) as browser:
                play(browser, Page(browser, server.url + "index.html"), title, at_rest,
                     startup_bytes, leaving_bytes)
                play_on_phone(browser, Page(browser, server.url + "index.html"), title, at_rest)
                server = offline(browser, server, page_folder, data, title, at_rest)
        finally:
            server.stop()


def play(browser, page, title, at_rest, startup_bytes, leaving_bytes):
    """At a desktop's size, with the keyboard."""
    page.open()

    # The title picture exactly as the desktop shows it, and the start-up sound on the
    # blocking device. The status line does not claim a frame rate the title lacks.
    wait_until("the title picture on the canvas", lambda: same(page.capture(), title))
    sounds = page.sounds()
    if not any(s["device"] == 1 and s["bytes"] == startup_bytes for s in sounds):
        raise Failure(f"no start-up sound of {startup_bytes} bytes: {sounds}")
    def polling():
        status = browser.run("return window.blockbreak.status")
        prefix = "waiting for input, polled "
        return status.startswith(prefix) and int(status[len(prefix):].split("/")[0]) > 0
    wait_until("a status line that shows the title's polls", polling)
    if browser.run("return !!document.body.classList.contains('touch')"):
        raise Failure("touch controls shown on a screen without touch")
    keep_screenshot(browser, "desktop")
    print("ok: title picture, start-up sound and status line")

    # The Touch button shows the touch controls on any screen, and hides them again (which
    # leaves them to the screen: a touch screen shows them).
    shown = []
    for _ in range(2):
        browser.run("document.getElementById('touch').click()")
        shown.append(browser.run("return document.getElementById('stick').offsetWidth > 0"))
    if shown != [True, False]:
        raise Failure(f"the Touch button showed the touch controls as {shown}")

    # Enter starts a round: the field (blocks, paddle, walls) exactly as the desktop
    # draws it, and the record and time lines above it.
    page.press(ENTER)
    wait_until("a round on the canvas", lambda: same(page.capture(), at_rest, FIELD))
    resting = page.next_capture()
    if not same(resting, at_rest, FIELD) or not has_text(resting):
        raise Failure("the round at rest differs from the desktop's or has no text")
    wait_until("the frame rate", lambda: "fps" in browser.run("return window.blockbreak.status"))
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
    print("ok: muted; a screenshot saved")

    # The key map: launching straight moved from Space to K, kept with the mute.
    browser.run("document.getElementById('keys').click()")
    browser.run("""
        const row = [...document.querySelectorAll('#keymap-rows tr')]
          .find((r) => r.cells[0].textContent.startsWith('L2'));
        row.cells[1].querySelector('button').click();""")
    page.press("k")
    browser.run("document.getElementById('keymap-close').click()")
    kept = browser.run("return JSON.parse(localStorage.getItem('blockbreak/settings'))")
    if kept["keys"].get("KeyK") != 0x2C or "Space" in kept["keys"] or not kept["muted"]:
        raise Failure(f"the page's settings kept {kept}")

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

    # The settings after the reloads: still muted, and K (not Space) launches.
    if not browser.run("return window.blockbreak.muted"):
        raise Failure("the mute was not kept across a reload")
    page.press(SPACE)
    shown = page.frames()
    wait_until("frames after Space", lambda: page.frames() > shown + 20)
    if ball_in_flight(page.capture()):
        raise Failure("Space still launches after its action moved to K")
    page.press("k")
    wait_until("a ball launched by K", lambda: ball_in_flight(page.capture()))
    print("ok: mute and key map kept across reloads")


def play_on_phone(browser, page, title, at_rest):
    set_screen(browser, 390, 844, touch=True)
    page.open()
    wait_until("the title on a phone", lambda: same(page.capture(), title))
    check_layout(browser, "upright")
    keep_screenshot(browser, "phone-upright")
    play_by_touch(page, Touch(browser), title, at_rest)
    set_screen(browser, 844, 390, touch=True)
    wait_until("the sideways layout", lambda: browser.run("return innerWidth") == 844)
    check_layout(browser, "sideways")
    keep_screenshot(browser, "phone-sideways")
    # Smaller phones, both ways up: the controls shrink to fit beside or below the picture.
    for width, height, fill in ((360, 640, 0.97), (640, 360, 0.7), (320, 568, 0.97),
                                (568, 320, 0.6)):
        set_screen(browser, width, height, touch=True)
        wait_until(f"the {width}x{height} layout",
                   lambda: browser.run("return [innerWidth, innerHeight]") == [width, height])
        check_layout(browser, f"{width}x{height}", fill)


def offline(browser, server, page_folder, data, title, at_rest):
    """With the server stopped the page loads from its service worker and plays; a rebuilt page
    on the server replaces the kept one. Returns the server running at the end."""
    page = Page(browser, server.url)
    wait_until("the page's files kept", lambda: browser.run_async("""
        const done = arguments[arguments.length - 1];
        navigator.serviceWorker.ready
          .then(() => caches.keys())
          .then((names) => Promise.all(names.map((n) => caches.open(n).then((c) => c.keys()))))
          .then((lists) => done(lists.length === 1 && lists[0].length >= 8 &&
                                !!navigator.serviceWorker.controller))
          .catch(() => done(false));"""))
    port = server.port
    server.stop()
    page.open()
    wait_until("the title without a network", lambda: same(page.capture(), title))
    Touch(browser).tap("touch-start")
    wait_until("a round without a network", lambda: same(page.capture(), at_rest, FIELD))
    print("ok: without its server the page loads and plays")

    # A rebuilt page: a changed host script and the service worker the build writes for it.
    # A visit keeps the new files in place of the old; the next one shows them.
    kept_names = browser.run_async("caches.keys().then(arguments[arguments.length - 1])")
    with tempfile.TemporaryDirectory() as source:
        for name in ("index.html", "host.js", "sw.js", "manifest.webmanifest"):
            shutil.copy(os.path.join(WEB_SOURCE, name), source)
        with open(os.path.join(source, "host.js"), "a") as script:
            script.write("window.blockbreakRebuilt = true;\n")
        subprocess.run(["cmake", f"-DSOURCE={source}", f"-DPAGE={page_folder}",
                       f"-DICONS={os.path.join(data, 'icons')}", "-P",
                       os.path.join(WEB_SOURCE, "page.cmake")], check=True,
                       stdout=subprocess.DEVNULL, timeout=WAIT_SECONDS)
    server = Server(page_folder, port)
    page.open()

    def replaced():
        names = browser.run_async("caches.keys().then(arguments[arguments.length - 1])")
        return len(names) == 1 and names != kept_names
    wait_until("the rebuilt page kept in place of the old", replaced)
    page.open()
    if not browser.run("return window.blockbreakRebuilt === true"):
        raise Failure("the next visit after a rebuild shows the old page")
    print("ok: a rebuilt page replaces the kept one")
    return server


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
