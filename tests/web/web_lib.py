"""The browser tests' own browser: a web server on a free 127.0.0.1 port,
ChromeDriver and a headless Chromium with a profile of its own, all three
started here and ended by their process ids.

Anything that keeps the three from starting raises Unavailable with the
reason, so the test fails with it: nothing here skips.
"""
import base64
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.remote.file_detector import UselessFileDetector
except ImportError as e:  # reported when a browser is asked for
    webdriver = None
    SELENIUM_ERROR = str(e)

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
START = "2024-03-05 10:20:30.00"

# Key script names (as fourfall-headless takes them) as Selenium keys.
KEYS = {
    "Enter": "\ue006",  # Keys.RETURN: code "Enter" (Keys.ENTER is the keypad's)
    "Esc": "\ue00c", "Space": " ", "Backspace": "\ue003", "Tab": "\ue004",
    "Up": "\ue013", "Down": "\ue015", "Left": "\ue012", "Right": "\ue014",
    "Home": "\ue011", "End": "\ue010", "PgUp": "\ue00e", "PgDn": "\ue00f",
    "Ins": "\ue016", "Del": "\ue017", "Pause": "\ue00b",
    "KPEnter": "\ue007",
}
for _n in range(10):
    KEYS["KP%d" % _n] = chr(0xE01A + _n)  # Keys.NUMPAD0..9
for _n in range(1, 13):
    KEYS["F%d" % _n] = chr(0xE031 + _n - 1)


class Unavailable(Exception):
    """The site, the server or the browser could not be had."""


def _alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def _end(pid, group=False):
    """Ends a process (and its group) by id, SIGKILL after a grace."""
    if pid is None:
        return
    kill = os.killpg if group else os.kill
    try:
        kill(pid, signal.SIGTERM)
    except OSError:
        return
    for _ in range(50):
        try:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                break
        except ChildProcessError:
            if not _alive(pid):
                break
        time.sleep(0.05)
    else:
        try:
            kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass


def check_site(site):
    for name in ("index.html", "index.js", "index.wasm"):
        if not os.path.isfile(os.path.join(site, name)):
            raise Unavailable("the site is not built: %s has no %s" % (site, name))


# The server binds port 0 and says which port it got.
SERVER = (
    "import functools, http.server, sys\n"
    "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
    "    def log_message(self, *a): pass\n"
    "h = functools.partial(Quiet, directory=sys.argv[1])\n"
    "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
    "print(s.server_address[1], flush=True)\n"
    "s.serve_forever()\n")


class Server:
    """python3 -m http.server for one folder on a free port of 127.0.0.1;
    code: another server program that prints its port as SERVER does."""

    def __init__(self, site, code=SERVER):
        check_site(site)
        self.site = site
        self.process = subprocess.Popen([sys.executable, "-c", code, site],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            self.stop()
            raise Unavailable("the web server did not start (it said %r)" % line)
        self.port = int(line)
        self.origin = "http://127.0.0.1:%d" % self.port

    def stop(self):
        if self.process:
            self.process.terminate()  # SIGTERM to its pid
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process = None


class Browser:
    """ChromeDriver and headless Chromium with a profile folder of their own.

    driver is Selenium's; the page helpers below work on its current tab.
    """

    def __init__(self, extra_args=(), size=(800, 600), downloads=None):
        if webdriver is None:
            raise Unavailable("python3-selenium is missing: " + SELENIUM_ERROR)
        for path in (CHROMIUM, CHROMEDRIVER):
            if not os.access(path, os.X_OK):
                raise Unavailable(path + " is missing (Debian's chromium and chromium-driver)")
        self.profile = tempfile.mkdtemp(prefix="fourfall-chromium-")
        self.downloads = downloads
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        args = ["--headless=new", "--user-data-dir=" + self.profile,
                "--window-size=%d,%d" % size,
                "--autoplay-policy=no-user-gesture-required",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                # Nothing leaves the machine: any host but 127.0.0.1 fails at once.
                "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        for a in args + list(extra_args):
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.service = Service(CHROMEDRIVER, log_path=os.devnull)
        self.driver = None
        try:
            # ChromeDriver in a process group of its own: the browser it starts
            # is in it too, and ends with it.
            self.service.creation_flags = 0
            self.service.popen_kw = {"start_new_session": True}
            self.driver = webdriver.Chrome(service=self.service, options=options)
        except Exception as e:  # noqa: BLE001 - any failure to start is the reason
            self.quit()
            raise Unavailable("Chromium did not start under ChromeDriver: %s" % e) from e
        self.driver.file_detector = UselessFileDetector()
        if downloads:
            self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                        {"behavior": "allow", "downloadPath": downloads})

    def quit(self):
        pid = self.service.process.pid if getattr(self.service, "process", None) else None
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:  # noqa: BLE001 - the processes are ended below anyway
                pass
            self.driver = None
        _end(pid, group=True)
        shutil.rmtree(self.profile, ignore_errors=True)

    # --- the page ---------------------------------------------------------

    def open(self, server, start=START, query=""):
        """Opens the site at start (None: no start parameter) and waits until
        the program is running."""
        q = []
        if start is not None:
            q.append("start=" + start.replace(" ", "%20"))
        if query:
            q.append(query)
        self.driver.get(server.origin + "/index.html" + ("?" + "&".join(q) if q else ""))
        self.wait_for("return !!(window.Module && Module.calledRun)", 20,
                      "the program did not start")

    def wait_for(self, script, seconds, what, *args):
        """Waits until script returns something true; raises AssertionError
        with what otherwise."""
        end = time.time() + seconds
        while True:
            value = self.driver.execute_script(script, *args)
            if value:
                return value
            if time.time() > end:
                raise AssertionError("%s (after %g s)" % (what, seconds))
            time.sleep(0.05)

    def keys(self, script, pause=0.0):
        """Types a key script: names as the headless runner takes them, single
        characters, and wait:MS (real milliseconds)."""
        for token in script.split():
            if token.startswith("wait:"):
                time.sleep(int(token[5:]) / 1000)
                continue
            ActionChains(self.driver).send_keys(KEYS.get(token, token)).perform()
            if pause:
                time.sleep(pause)

    def canvas(self):
        """The canvas read back: 640 x 480 RGB bytes."""
        data = self.driver.execute_script("""
            const a = document.getElementById('picture').getContext('2d')
                .getImageData(0, 0, 640, 480).data;
            let s = '';
            for (let i = 0; i < a.length; i += 4) s += String.fromCharCode(a[i], a[i + 1], a[i + 2]);
            return btoa(s);""")
        return base64.b64decode(data)

    def wait_for_canvas(self, want, seconds, what):
        """Waits until the canvas is exactly want; AssertionError with where it
        differs otherwise."""
        end = time.time() + seconds
        while True:
            got = self.canvas()
            if got == want:
                return
            if time.time() > end:
                raise AssertionError("%s: %s" % (what, describe_difference(got, want)))
            time.sleep(0.1)

    def message(self):
        return self.driver.execute_script(
            "return document.getElementById('message').textContent")

    def page_file(self, path):
        """A file of the page's own file system, or None."""
        data = self.driver.execute_script("""
            const p = arguments[0];
            if (!FS.analyzePath(p).exists) return null;
            const a = FS.readFile(p);
            let s = '';
            for (let i = 0; i < a.length; ++i) s += String.fromCharCode(a[i]);
            return btoa(s);""", path)
        return None if data is None else base64.b64decode(data)

    def console_errors(self):
        """The page's console lines at level SEVERE since the last call."""
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]


class PageTestCase(unittest.TestCase):
    """Tests that share one server for SITE and one browser: SITE is the
    class's site attribute, set by the test file. With work_prefix set they
    also share a folder of their own (work), removed at the end, and with
    downloads set the browser's downloads land in its downloads/."""

    site = None
    browser_options = {}
    work_prefix = None
    downloads = False

    @classmethod
    def setUpClass(cls):
        options = dict(cls.browser_options)
        if cls.work_prefix:
            cls.work = tempfile.mkdtemp(prefix=cls.work_prefix)
            if cls.downloads:
                cls.downloads = os.path.join(cls.work, "downloads")
                os.mkdir(cls.downloads)
                options["downloads"] = cls.downloads
        cls.server = Server(cls.site)
        try:
            cls.browser = Browser(**options)
        except Exception:
            cls.server.stop()
            cls.remove_work()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        cls.remove_work()

    @classmethod
    def remove_work(cls):
        if cls.work_prefix:
            shutil.rmtree(cls.work, ignore_errors=True)


def replay_shot(headless, recording, folder, ms):
    """fourfall-headless's picture of the replay of recording at ms (None: at
    its end), made once into folder."""
    shot = os.path.join(folder, "at-%s.png" % ms)
    if not os.path.exists(shot):
        limit = [] if ms is None else ["--max-ms", str(ms)]
        subprocess.run([headless, "--replay", recording, "--shot", shot] + limit, cwd=folder,
                       capture_output=True, timeout=120)
    return png_rgb(shot)


def describe_difference(got, want):
    if len(got) != len(want):
        return "%d bytes, not %d" % (len(got), len(want))
    diff = [i // 3 for i in range(0, len(got), 3) if got[i:i + 3] != want[i:i + 3]]
    if not diff:
        return "no difference"
    x, y = diff[0] % 640, diff[0] // 640
    return "%d pixels differ, the first at (%d, %d): %s, not %s" % (
        len(diff), x, y, got[diff[0] * 3:diff[0] * 3 + 3].hex(), want[diff[0] * 3:diff[0] * 3 + 3].hex())


def png_rgb(path):
    """A 640 x 480 PNG as RGB bytes (ImageMagick's convert)."""
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def headless_shot(headless, keys, start=START, data_dir=None, extra=()):
    """The last screen of fourfall-headless after keys, as RGB bytes."""
    with tempfile.TemporaryDirectory() as work:
        shot = os.path.join(work, "shot.png")
        cmd = [headless, "--start", start, "--keys", keys, "--shot", shot,
               "--data-dir", data_dir or os.path.join(work, "scores")] + list(extra)
        subprocess.run(cmd, cwd=work, capture_output=True, timeout=300)
        if not os.path.exists(shot):
            raise AssertionError("fourfall-headless wrote no screen: " + " ".join(cmd))
        return png_rgb(shot)


def arguments():
    """SITE HEADLESS from the command line (ctest gives them)."""
    if len(sys.argv) < 3:
        sys.exit("usage: %s SITE FOURFALL_HEADLESS [unittest options]" % sys.argv[0])
    site, headless = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    return site, headless


# --- a phone's touch screen (touch_test.py) ---------------------------------

def phone(browser, width, height):
    """Makes the tab a phone held upright (width < height) or on its side:
    a mobile viewport of width x height CSS pixels at scale 3 with a touch
    screen. It holds across loads."""
    upright = width < height
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
        "screenOrientation": {"type": "portraitPrimary" if upright else "landscapePrimary",
                              "angle": 0 if upright else 90}})
    browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": True, "maxTouchPoints": 5})


def desktop(browser):
    """Undoes phone(): the browser's own window, a mouse and no touch screen."""
    browser.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})


def box(browser, selector, text=None):
    """The box of the first element that matches selector (and, given text,
    whose text is text) in CSS pixels of the viewport: left, top, right,
    bottom."""
    r = browser.driver.execute_script(
        "const e = Array.from(document.querySelectorAll(arguments[0]))"
        "    .find(e => arguments[1] === null || e.textContent === arguments[1]);"
        "if (!e) return null;"
        "const r = e.getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom];", selector, text)
    if r is None:
        raise AssertionError("the page has no %s%s" % (selector, "" if text is None else
                                                       " that says %r" % text))
    return tuple(r)


def touch(browser, selector, text=None):
    """A finger on the centre of the element (as box()), not yet lifted."""
    left, top, right, bottom = box(browser, selector, text)
    point = {"x": (left + right) / 2, "y": (top + bottom) / 2}
    browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                   {"type": "touchStart", "touchPoints": [point]})


def lift(browser):
    """The finger lifted."""
    browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                   {"type": "touchEnd", "touchPoints": []})


def tap(browser, selector, text=None):
    """A finger's touch and lift at the centre of the element (as box())."""
    touch(browser, selector, text)
    lift(browser)
# --- the pause's overlay, for the pause tests -------------------------------

PAUSE_BOX = (148, 204, 491, 275)  # the black box of "Paused", corners included


def _font():
    """The program's 8 x 8 font (platform/font_art.inc): 256 glyphs of 8 rows
    of '#' and '.'."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform",
                        "font_art.inc")
    with open(path) as f:
        rows = [line.strip()[1:9] for line in f if line.strip().startswith('"')]
    if len(rows) != 256 * 8:
        raise AssertionError("%s: %d font rows, not %d" % (path, len(rows), 256 * 8))
    return [rows[c * 8:c * 8 + 8] for c in range(256)]


def paused_picture(rgb):
    """The picture the page shows paused over the RGB bytes rgb: every
    colour at half brightness, then the black box with "Paused" (dots of
    3 x 3) and "press a key or click" (dots of 2 x 2) in white."""
    out = bytearray(b >> 1 for b in rgb)
    x0, y0, x1, y1 = PAUSE_BOX
    for y in range(y0, y1 + 1):
        out[(y * 640 + x0) * 3:(y * 640 + x1 + 1) * 3] = bytes(3 * (x1 - x0 + 1))
    font = _font()
    for text, top, zoom in (("Paused", 216, 3), ("press a key or click", 248, 2)):
        left = 320 - len(text) * 8 * zoom // 2
        for i, c in enumerate(text):
            glyph = font[ord(c)]
            for y in range(8 * zoom):
                for x in range(8 * zoom):
                    if glyph[y // zoom][x // zoom] == "#":
                        p = ((top + y) * 640 + left + i * 8 * zoom + x) * 3
                        out[p:p + 3] = b"\xff\xff\xff"
    return bytes(out)


def undimmed(rgb):
    """The picture under a paused one: each byte doubled back (0x2a to 0x55,
    0x55 to 0xaa, 0x7f to 0xff), or None where a byte is no half of a
    colour of the 16 (0x00, 0x55, 0xaa, 0xff)."""
    back = {0x00: 0x00, 0x2A: 0x55, 0x55: 0xAA, 0x7F: 0xFF}
    try:
        return bytes(back[b] for b in rgb)
    except KeyError:
        return None


def picture_under_pause(rgb):
    """The picture a paused one dims, outside the pause's box (black inside
    it), or None where rgb is no picture of the 16 colours dimmed."""
    x0, y0, x1, y1 = PAUSE_BOX
    under = bytearray(rgb)
    for y in range(y0, y1 + 1):  # the box hides what is under it
        under[(y * 640 + x0) * 3:(y * 640 + x1 + 1) * 3] = bytes(3 * (x1 - x0 + 1))
    return undimmed(bytes(under))


def is_paused_picture(rgb):
    """True when rgb is some picture of the 16 colours with the pause's
    overlay over it, exactly: outside the box the picture at half
    brightness, inside it the box."""
    base = picture_under_pause(rgb)
    return base is not None and paused_picture(base) == rgb


# --- the picture as the page shows it (view_test.py) ------------------------

def picture_layout(window_w, window_h, whole_numbers=False):
    """Where the program puts the 640 x 480 picture in a view of window_w x
    window_h device pixels: (x, y, w, h), as platform/presenter.cpp lays it out."""
    whole = min(window_w // 640, window_h // 480)
    if whole_numbers and whole >= 1:
        w, h = 640 * whole, 480 * whole
    elif window_w * 3 >= window_h * 4:
        h, w = window_h, window_h * 4 // 3
    else:
        w, h = window_w, window_w * 3 // 4
    return (window_w - w) // 2, (window_h - h) // 2, w, h


def picture_box(browser):
    """[left, top, right, bottom] of the picture as the page shows it, in CSS
    pixels: its place in the view's stage part (picture_layout)."""
    v = browser.driver.execute_script("return Object.assign({d: devicePixelRatio}, "
                                      "Fourfall.viewSize())")
    x, y, w, h = picture_layout(v["sw"], v["sh"], v["wholeNumbers"])
    d = v["d"]
    return [(v["x"] + x) / d, (v["y"] + y) / d, (v["x"] + x + w) / d, (v["y"] + y + h) / d]


def screenshot(browser):
    """The tab as it shows, in device pixels: (width, height, RGB bytes)."""
    shot = browser.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
    png = base64.b64decode(shot["data"])
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=png, check=True,
                          capture_output=True).stdout.split()
    rgb = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png, check=True,
                         capture_output=True).stdout
    return int(size[0]), int(size[1]), rgb


def unsharp_pixels(shot, origin, layout, picture, step=5):
    """The device pixels of the picture in shot (every step-th row) that are
    not the picture's own colour, where they lie wholly inside one picture
    pixel: a sharp picture blends only across the edges between its pixels.
    origin: the view's top left in the shot; layout: picture_layout's."""
    shot_w, _, rgb = shot
    ox, oy = origin
    x0, y0, w, h = layout
    bad = []
    for y in range(0, h, step):
        row_a, row_b = y * 480 // h, ((y + 1) * 480 - 1) // h
        if row_a != row_b:
            continue
        for x in range(w):
            col_a, col_b = x * 640 // w, ((x + 1) * 640 - 1) // w
            if col_a != col_b:
                continue
            at = ((oy + y0 + y) * shot_w + ox + x0 + x) * 3
            want = (row_a * 640 + col_a) * 3
            if rgb[at:at + 3] != picture[want:want + 3]:
                bad.append((x0 + x, y0 + y))
    return bad


def minute_game():
    """A game of a minute: a key every 1.5 s, no drops, so that gravity
    changes the picture every step."""
    lines = ["fourfall recording 1", "start 2000-01-01 12:00:00.000000", "table none",
             "key 2.000000 Enter"]
    keys = "7 7 9 8 9 9 7 8".split()
    for i in range(38):
        us = 3000000 + i * 1500000
        lines.append("key %d.%06d %s" % (us // 1000000, us % 1000000, keys[i % 8]))
    return ("\n".join(lines) + "\n").encode()
