"""The page against fourfall-headless: the same screens at the same start,
read back from the canvas, through real key events; and the page's own
parts around the program: Arrow keys, Play again, the keys left to the
browser, the Fullscreen button's label and the loading line."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains

import web_lib

SITE, HEADLESS = web_lib.arguments()
DOWNLOADS = tempfile.mkdtemp(prefix="fourfall-page-test-")
ARROW_SETTING = "fourfall.arrow-keys"

# localStorage refused, as a browser that blocks site data refuses it.
REFUSED_STORAGE = """Object.defineProperty(window, 'localStorage', {
    get() { throw new DOMException('refused', 'SecurityError'); }});"""

# Every text the loading line shows, and whether it was there at the first
# picture, seen from before the page's own scripts.
WATCH_LOADING = """window.loadingSeen = [];
new MutationObserver(records => {
  for (const r of records) {
    for (const n of r.addedNodes) {
      const e = n.nodeType === 3 ? n.parentNode : n;
      if (e && e.id === 'loading') loadingSeen.push(e.textContent);
    }
  }
}).observe(document, {childList: true, subtree: true, characterData: true});
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (...args) {
  if (window.loadingAtPicture === undefined) {
    const e = document.getElementById('loading');
    window.loadingAtPicture = e ? e.textContent : null;
  }
  return put.apply(this, args);
};"""


# A server that sends index.wasm with no Content-Length: HTTP/1.0, the end of
# the body is the end of the connection.
NO_LENGTH_SERVER = """import functools, http.server, sys
class NoLength(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def send_header(self, name, value):
        if not (name.lower() == 'content-length' and self.path.endswith('.wasm')):
            super().send_header(name, value)
h = functools.partial(NoLength, directory=sys.argv[1])
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)
print(s.server_address[1], flush=True)
s.serve_forever()
"""


class PageTest(web_lib.PageTestCase):
    site = SITE
    browser_options = {"downloads": DOWNLOADS}

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(DOWNLOADS, ignore_errors=True)

    # --- helpers ------------------------------------------------------------

    def menu(self):
        if not hasattr(PageTest, "_menu"):
            PageTest._menu = web_lib.headless_shot(HEADLESS, "wait:3000")
        return PageTest._menu

    def open_menu(self):
        b = self.browser
        b.open(self.server)
        b.wait_for_canvas(self.menu(), 10, "the menu")

    def forget_settings(self):
        b = self.browser
        b.open(self.server)
        b.driver.execute_script("localStorage.clear()")

    def with_script(self, source):
        """Runs source before the page's own scripts at every load, until the
        returned function is called."""
        d = self.browser.driver
        script = d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
        return lambda: d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                         {"identifier": script["identifier"]})

    def recorded_keys(self):
        """The keys of the session so far, as Save recording downloads them."""
        for name in os.listdir(DOWNLOADS):
            os.remove(os.path.join(DOWNLOADS, name))
        self.browser.driver.find_element("id", "save-recording").click()
        end = time.time() + 20
        while time.time() < end:
            for name in os.listdir(DOWNLOADS):
                if name.endswith(".rec"):
                    with open(os.path.join(DOWNLOADS, name), encoding="ascii") as f:
                        text = f.read()
                    if text.endswith("\n") and "\nclose " in text:
                        return [line.split()[2] for line in text.splitlines()
                                if line.startswith("key ")]
            time.sleep(0.1)
        raise AssertionError("Save recording downloaded nothing")

    def arrow_keys_pressed(self):
        return self.browser.driver.execute_script(
            "return document.getElementById('arrow-keys').getAttribute('aria-pressed')")

    def note(self):
        """The keys' note: its text, or None while it is hidden."""
        return self.browser.driver.execute_script(
            "const n = document.getElementById('keys-note');"
            "return n.hidden || !n.offsetWidth ? null : n.textContent")

    # --- the program's screens ---------------------------------------------

    def test_menu_and_help_match_the_headless_runner(self):
        b = self.browser
        self.open_menu()
        b.keys("i")
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000 i wait:500"), 10,
                          "the help page")
        self.assertEqual(b.console_errors(), [])

    def test_a_bad_start_parameter_is_a_message_and_no_game(self):
        b = self.browser
        b.driver.get(self.server.origin + "/index.html?start=2024-13-05%2010:20:30.00")
        b.wait_for("return document.getElementById('message').textContent", 10, "no message")
        self.assertIn("YYYY-MM-DD HH:MM:SS.hh", b.message())
        self.assertFalse(b.driver.execute_script(
            "return document.getElementById('view').offsetWidth"))

    # --- Arrow keys ---------------------------------------------------------

    def test_arrow_keys_off_and_on_in_a_game(self):
        b = self.browser
        cases = [
            # Arrow keys on?, keys typed in a game, as recorded, the note shown?
            (False, "Left Right Down Up", ["Left", "Right", "Down", "Up"], True),
            (True, "Left Right Down Up KP4 KP0", ["7", "9", "4", "8", "4", "0"], False),
        ]
        for on, keys, recorded, noted in cases:
            with self.subTest(arrow_keys=on):
                self.forget_settings()
                self.open_menu()
                self.assertEqual(self.arrow_keys_pressed(), "false", "on by default")
                self.assertIsNone(self.note())
                if on:
                    b.driver.find_element("id", "arrow-keys").click()
                    self.assertEqual(self.arrow_keys_pressed(), "true")
                b.keys("Enter wait:300")
                b.keys(keys, pause=0.05)
                note = self.note()
                if noted:
                    self.assertIn("Arrow keys", note or "", "no note after a cursor key")
                    # Beside the picture, never over it.
                    note_box = web_lib.box(b, "#keys-note")
                    picture = web_lib.box(b, "#picture")
                    self.assertTrue(note_box[1] >= picture[3] or note_box[0] >= picture[2],
                                    "the note %s lies over the picture %s" % (note_box, picture))
                    b.wait_for("const n = document.getElementById('keys-note');"
                               "return n.hidden", 6, "the note stays")
                else:
                    self.assertIsNone(note)
                self.assertEqual(self.recorded_keys()[1:], recorded)
                self.assertEqual(b.console_errors(), [])

    def test_arrow_keys_are_remembered_across_a_reload(self):
        b = self.browser
        self.forget_settings()
        self.open_menu()
        b.driver.find_element("id", "arrow-keys").click()
        self.assertEqual(b.driver.execute_script(
            "return localStorage.getItem(arguments[0])", ARROW_SETTING), "on")
        self.open_menu()
        self.assertEqual(self.arrow_keys_pressed(), "true")
        b.keys("Enter wait:300 Left")
        self.assertEqual(self.recorded_keys(), ["Enter", "7"])
        b.driver.find_element("id", "arrow-keys").click()
        self.assertEqual(self.arrow_keys_pressed(), "false")
        self.open_menu()
        self.assertEqual(self.arrow_keys_pressed(), "false")

    def test_with_storage_refused_arrow_keys_are_off_and_last_the_visit(self):
        b = self.browser
        self.forget_settings()
        undo = self.with_script(REFUSED_STORAGE)
        try:
            self.open_menu()
            self.assertTrue(b.driver.execute_script(
                "try { localStorage; return false; } catch (e) { return true; }"))
            self.assertEqual(self.arrow_keys_pressed(), "false")
            b.driver.find_element("id", "arrow-keys").click()
            self.assertEqual(self.arrow_keys_pressed(), "true")
            b.keys("Enter wait:300 Left")
            self.assertEqual(self.recorded_keys(), ["Enter", "7"])
            self.open_menu()
            self.assertEqual(self.arrow_keys_pressed(), "false")
            self.assertEqual(b.console_errors(), [])
        finally:
            undo()

    # --- no dead ends -------------------------------------------------------

    def test_play_again_starts_a_new_game_after_any_end(self):
        b = self.browser
        d = b.driver
        cases = [
            # how the program ends, what the page says, how Play again is pressed
            ("quit", lambda: b.keys("Esc y wait:1500 a"), "Fourfall has ended.", "click"),
            ("quit", lambda: b.keys("Esc y wait:1500 a"), "Fourfall has ended.", "Enter"),
            ("exit code", lambda: d.execute_script("Fourfall.ended(3)"),
             "Fourfall ended with code 3.", "click"),
            ("abort", lambda: d.execute_script("try { abort('a test'); } catch (e) {}"),
             "Fourfall stopped on an error.", "click"),
        ]
        for end, ending, said, press in cases:
            with self.subTest(end=end, press=press):
                self.open_menu()
                ending()
                b.wait_for("return document.getElementById('message').textContent", 10,
                           "no message")
                self.assertEqual(b.message(), said)
                button = d.find_element("id", "play-again")
                self.assertTrue(button.is_displayed())
                self.assertEqual(button.text, "Play again")
                d.execute_script("window.fourfallMarker = true")
                if press == "click":
                    button.click()
                else:
                    b.keys("Enter")
                b.wait_for("return !window.fourfallMarker && window.Module && Module.calledRun",
                           20, "Play again started nothing")
                b.wait_for_canvas(self.menu(), 10, "a new game's menu")
                self.assertFalse(d.find_element("id", "play-again").is_displayed())

    def test_f5_and_f12_are_left_to_the_browser(self):
        b = self.browser
        d = b.driver
        self.forget_settings()
        self.open_menu()
        d.execute_script("""window.leftAlone = [];
            window.addEventListener('keydown', e => leftAlone.push(e.code + ':' + !e.defaultPrevented));""")
        # Headless Chromium has no reload key of its own: the page leaves F5's
        # default action alone and gives the program nothing, which is all a
        # browser needs to reload.
        b.keys("F12 F5 Left")
        self.assertEqual(d.execute_script("return leftAlone"),
                         ["F12:true", "F5:true", "ArrowLeft:false"])
        self.assertEqual(self.recorded_keys(), ["Left"])

    def test_the_fullscreen_button_says_what_it_does(self):
        b = self.browser
        d = b.driver
        self.open_menu()
        button = lambda: d.find_element("id", "fullscreen")
        self.assertEqual(button().text, "Fullscreen")
        for on, label in ((True, "Exit fullscreen"), (False, "Fullscreen")):
            ActionChains(d).click(button()).perform()
            b.wait_for("return !!document.fullscreenElement === arguments[0]", 5,
                       "fullscreen is not %s" % on, on)
            b.wait_for("return document.getElementById('fullscreen').textContent === arguments[0]",
                       5, "the button does not say %r" % label, label)
            self.assertEqual(button().get_attribute("aria-pressed"), "true" if on else "false")

    # --- loading ------------------------------------------------------------

    def test_a_loading_line_until_the_first_picture(self):
        b = self.browser
        d = b.driver
        no_length = web_lib.Server(SITE, code=NO_LENGTH_SERVER)
        cases = [
            # server, the line's form as the bytes come
            (self.server, r"Loading Fourfall: (\d+) %"),
            (no_length, r"Loading Fourfall: (\d+) KB"),
        ]
        undo = self.with_script(WATCH_LOADING)
        d.execute_cdp_cmd("Network.enable", {})
        # Slow enough that the wasm comes in several pieces.
        d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 20, "downloadThroughput": 256 * 1024,
            "uploadThroughput": 256 * 1024})
        d.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        d.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
        try:
            for server, form in cases:
                with self.subTest(form):
                    b.open(server)
                    b.wait_for_canvas(self.menu(), 10, "the menu")
                    seen = d.execute_script("return loadingSeen")
                    counts = [int(m.group(1)) for m in (re.fullmatch(form, t) for t in seen) if m]
                    self.assertGreaterEqual(len(counts), 2, "no progress in %s" % seen)
                    self.assertEqual(counts, sorted(counts))
                    if form.endswith("%"):
                        self.assertEqual(counts[-1], 100)
                    else:
                        wasm = os.path.getsize(os.path.join(SITE, "index.wasm"))
                        self.assertEqual(counts[-1], round(wasm / 1024))
                    self.assertEqual(seen[-1], "Starting Fourfall")
                    # Gone by the first picture, and stays gone.
                    self.assertIsNone(d.execute_script("return loadingAtPicture"))
                    self.assertIsNone(d.execute_script(
                        "return document.getElementById('loading')"))
        finally:
            d.execute_cdp_cmd("Network.emulateNetworkConditions", {
                "offline": False, "latency": 0, "downloadThroughput": -1,
                "uploadThroughput": -1})
            d.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
            d.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": False})
            undo()
            no_length.stop()

if __name__ == "__main__":
    unittest.main()
