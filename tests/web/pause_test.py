"""The page's pause, fullscreen and the controls, in
headless Chromium through real key and mouse events, with the canvas read
back and compared with fourfall-headless at exact pixels."""
import base64
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import web_lib

SITE, HEADLESS = web_lib.arguments()

# The view's canvas in device pixels and the page's; whether the page is
# fullscreen and what the button says.
LAYOUT = """
    const view = document.getElementById('view'), d = devicePixelRatio;
    return {canvasW: view.width, canvasH: view.height,
            pageW: Math.round(innerWidth * d), pageH: Math.round(innerHeight * d),
            fullscreen: !!document.fullscreenElement,
            pressed: document.getElementById('fullscreen').getAttribute('aria-pressed')};"""

# Keeps a copy of the first picture the page is given after a pause.
WATCH_THE_END_OF_A_PAUSE = """
    const page = Fourfall, show = page.show;
    let armed = false;
    window.afterPause = null;
    page.show = (rgba, first, last) => {
        show(rgba, first, last);
        if (page.paused) armed = true;
        else if (armed && !window.afterPause) window.afterPause = rgba.slice();
    };"""
# Logs when pictures are shown and pauses start and end (performance.now()).
LOG_PICTURES_AND_PAUSES = """
    const page = Fourfall, show = page.show;
    let paused = page.paused;
    window.pictureLog = [];
    Object.defineProperty(page, 'paused', {
        get() { return paused; },
        set(on) { paused = on; pictureLog.push([on ? 'pause' : 'end', performance.now()]); }});
    page.show = (rgba, first, last) => {
        show(rgba, first, last);
        pictureLog.push(['show', performance.now()]);
    };"""
# Keeps the page's audio contexts in audioContexts, from before its scripts run.
RECORD_AUDIO_CONTEXTS = """
    window.audioContexts = [];
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
        constructor(...args) { super(...args); audioContexts.push(this); }
    };"""
AFTER_PAUSE = """
    const a = window.afterPause;
    if (!a) return null;
    let s = '';
    for (let i = 0; i < a.length; i += 4) s += String.fromCharCode(a[i], a[i + 1], a[i + 2]);
    return btoa(s);"""


def outside_pause_box(rgb):
    """rgb with the pause's box blacked out."""
    x0, y0, x1, y1 = web_lib.PAUSE_BOX
    out = bytearray(rgb)
    for y in range(y0, y1 + 1):
        out[(y * 640 + x0) * 3:(y * 640 + x1 + 1) * 3] = bytes(3 * (x1 - x0 + 1))
    return bytes(out)


class PauseTest(web_lib.PageTestCase):
    site = SITE

    @classmethod
    def setUpClass(cls):
        cls.menu = web_lib.headless_shot(HEADLESS, "wait:3000")
        cls.help = web_lib.headless_shot(HEADLESS, "wait:3000 i wait:500")
        cls.paused_menu = web_lib.paused_picture(cls.menu)
        super().setUpClass()

    def setUp(self):
        self.b = self.browser
        self.d = self.browser.driver
        self.d.set_window_size(800, 600)

    def open_menu(self):
        self.b.open(self.server)
        self.b.wait_for_canvas(self.menu, 10, "the menu")

    def click_canvas(self):
        ActionChains(self.d).click(self.d.find_element("id", "view")).perform()

    def paused(self):
        return self.d.execute_script("return Fourfall.paused")

    # The ways to pause and to go on.
    def hide(self):
        self.d.minimize_window()
        self.b.wait_for("return document.visibilityState === 'hidden'", 5, "the page is not hidden")

    def show_again(self):
        self.d.set_window_size(800, 600)
        self.b.wait_for("return document.visibilityState === 'visible'", 5,
                        "the page is not visible again")

    def another_tab(self):
        first = self.d.current_window_handle
        self.d.switch_to.new_window("tab")
        self.d.close()
        self.d.switch_to.window(first)

    def wait_for_changes(self, count, seconds):
        """Waits until the canvas has changed count times; the pictures seen."""
        seen = [self.b.canvas()]
        end = time.time() + seconds
        while len(seen) <= count and time.time() < end:
            time.sleep(0.05)
            now = self.b.canvas()
            if now != seen[-1]:
                seen.append(now)
        return seen

    def test_a_pause_dims_the_menu_until_a_key_a_click_or_a_second_pause(self):
        cases = [
            # what pauses, what ends it
            ("hidden page", self.hide, lambda: (self.show_again(), self.b.keys("i"))),
            ("Pause key", lambda: self.b.keys("Pause"), lambda: self.b.keys("Esc")),
            ("Pause key twice", lambda: self.b.keys("Pause"), lambda: self.b.keys("Pause")),
            ("another tab", self.another_tab, self.click_canvas),
        ]
        for name, pause, go_on in cases:
            with self.subTest(name):
                self.open_menu()
                pause()
                self.b.wait_for_canvas(self.paused_menu, 10, name + ": the paused menu")
                time.sleep(1.5)
                self.assertEqual(self.b.canvas(), self.paused_menu, name + ": the pause ended")
                go_on()
                # The key that ends the pause goes no further: "i" would show
                # the help page, Esc the quit question.
                self.b.wait_for_canvas(self.menu, 10, name + ": the menu after the pause")
                time.sleep(0.5)
                self.assertEqual(self.b.canvas(), self.menu, name + ": the key went on to the menu")
                self.b.keys("i")
                self.b.wait_for_canvas(self.help, 10, name + ": the help page after the pause")
        self.assertEqual(self.b.console_errors(), [])

    def test_the_clock_stands_while_paused(self):
        """The piece falls on after a pause when the rest of its step is
        over: the time before the pause and after it make up a step."""
        b = self.b
        self.open_menu()
        self.d.execute_script(LOG_PICTURES_AND_PAUSES)
        b.keys("Enter")  # a game at level 1: a row every 0.8 s or so
        self.wait_for_changes(4, 10)
        b.keys("Pause")  # soon after a row
        b.wait_for("return Fourfall.paused", 10, "no pause")
        time.sleep(2)
        b.keys("Esc")
        b.wait_for("return !Fourfall.paused", 10, "the pause did not end")
        self.wait_for_changes(2, 5)
        log = self.d.execute_script("return pictureLog")
        pause = next(i for i, e in enumerate(log) if e[0] == "pause")
        end = next(i for i, e in enumerate(log) if e[0] == "end")
        steps = [e[1] for e in log[:pause] if e[0] == "show"][1:]  # after the game's first
        gaps = sorted(b - a for a, b in zip(steps, steps[1:]))
        self.assertGreaterEqual(len(gaps), 2, "too few rows before the pause: %s" % log)
        step = gaps[len(gaps) // 2]
        before = log[pause][1] - steps[-1]
        # The first picture after the pause is the one it found; the next is
        # the piece's next row.
        shows = [e[1] for e in log[end:] if e[0] == "show"]
        self.assertGreaterEqual(len(shows), 2, "the game did not go on: %s" % log[end:])
        after = shows[1] - log[end][1]
        self.assertGreater(before + after, step / 2,
                           "the row after the pause came %.0f ms after it and %.0f ms after "
                           "the last before it; a row takes %.0f ms" % (after, before, step))

    def test_a_paused_game_stands_still_and_goes_on_where_it_was(self):
        b = self.b
        self.open_menu()
        b.keys("Enter")  # a game at level 1: a row every 0.8 s or so
        self.assertGreaterEqual(len(self.wait_for_changes(2, 5)), 3, "the game does not run")
        for name, pause, go_on in [
            ("Pause key, then Esc", lambda: b.keys("Pause"), lambda: b.keys("Esc")),
            ("hidden page, then a click", self.hide, lambda: (self.show_again(),
                                                              self.click_canvas())),
        ]:
            with self.subTest(name):
                self.d.execute_script(WATCH_THE_END_OF_A_PAUSE)
                pause()
                b.wait_for("return Fourfall.paused", 10, name + ": no pause")
                first = b.canvas()
                self.assertTrue(web_lib.is_paused_picture(first),
                                name + ": not the game dimmed under the pause's box")
                time.sleep(2.5)
                self.assertEqual(b.canvas(), first, name + ": the game moved while paused")
                go_on()
                b.wait_for("return !Fourfall.paused", 10, name + ": the pause did not end")
                after = b.wait_for(AFTER_PAUSE, 5, name + ": no picture after the pause")
                self.assertEqual(outside_pause_box(base64.b64decode(after)),
                                 web_lib.picture_under_pause(first),
                                 name + ": the game did not go on from where it stood")
                # Esc in the game would end it, and its last screen would stand.
                self.assertGreaterEqual(len(self.wait_for_changes(2, 5)), 3,
                                        name + ": the game does not go on")
        self.assertEqual(b.console_errors(), [])

    def test_the_audio_runs_only_while_it_sounds(self):
        b, d = self.b, self.d
        script = d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": RECORD_AUDIO_CONTEXTS})["identifier"]
        try:
            self.open_menu()
            # With the sound off, as every session starts, keys make no audio.
            b.keys("x wait:300 i wait:300 Esc wait:500")
            self.assertEqual(d.execute_script("return audioContexts.length"), 0)
            state = "return audioContexts.length === 1 && audioContexts[0].state === '%s'"
            # A landing's tone, with the sound on, makes the audio context and
            # runs it; the next piece takes seconds to fall at level 1.
            b.keys("s Enter wait:1500 Space")
            b.wait_for(state % "running", 10, "a tone did not start the audio")
            b.keys("Pause")
            b.wait_for("return Fourfall.paused", 10, "no pause")
            b.wait_for(state % "suspended", 5, "the audio runs on while paused")
            # A modifier alone neither ends the pause nor starts the audio.
            ActionChains(d).key_down(Keys.SHIFT).key_up(Keys.SHIFT).perform()
            time.sleep(0.5)
            self.assertTrue(d.execute_script(state % "suspended"), "Shift started the audio")
            b.keys("Pause")
            b.wait_for("return !Fourfall.paused", 10, "the pause did not end")
            b.keys("wait:300 Space")
            b.wait_for(state % "running", 10, "the audio did not go on after the pause")
            # A second of silence after the landing suspends it again.
            time.sleep(0.5)
            self.assertTrue(d.execute_script(state % "running"), "suspended before a second")
            b.wait_for(state % "suspended", 10, "the audio runs on in silence")
        finally:
            d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})

    def test_space_and_enter_never_press_a_button(self):
        b, d = self.b, self.d
        self.open_menu()
        d.execute_script("""window.pressed = 0;
            document.getElementById('fullscreen').addEventListener('click', () => pressed++);""")
        button = d.find_element("id", "fullscreen")
        self.assertEqual(button.text, "Fullscreen")
        # Focused from a script (or a screen reader), the button takes no game key.
        d.execute_script("document.getElementById('fullscreen').focus()")
        b.keys("Space wait:300")
        self.assertEqual(d.execute_script("return pressed"), 0, "Space pressed the button")
        # A mouse click presses it; the focus goes back to the picture.
        ActionChains(d).click(button).perform()
        b.wait_for("return document.fullscreenElement", 5, "the button did not go fullscreen")
        self.assertEqual(d.execute_script("return pressed"), 1)
        self.assertEqual(d.execute_script("return document.activeElement.id"), "view")
        b.keys("Space wait:300 Enter")
        # Enter went to the menu and started a game.
        self.assertGreaterEqual(len(self.wait_for_changes(1, 5)), 2, "Enter did not start a game")
        self.assertEqual(d.execute_script("return pressed"), 1, "a game key pressed the button")
        self.assertTrue(d.execute_script("return !!document.fullscreenElement"))
        d.execute_script("document.exitFullscreen()")
        b.wait_for("return !document.fullscreenElement", 5, "fullscreen did not end")

    def layout(self):
        return self.d.execute_script(LAYOUT)

    def assertLaidOut(self, what):
        """The view covers the page in its new size (view_test.py checks the
        picture in it)."""
        self.b.wait_for("const l = (function () {%s})();"
                        "return l.canvasW === l.pageW && l.canvasH === l.pageH" % LAYOUT, 5,
                        what + ": the view does not cover the page")

    def test_fullscreen_by_the_button_f11_and_alt_enter(self):
        b, d = self.b, self.d
        self.open_menu()
        windowed = self.layout()
        self.assertFalse(windowed["fullscreen"])
        self.assertEqual(windowed["pressed"], "false")
        click = lambda: ActionChains(d).click(d.find_element("id", "fullscreen")).perform()
        steps = [
            ("the button", click, "true"),
            ("F11", lambda: b.keys("F11"), "false"),
            ("Alt+Enter", lambda: ActionChains(d).key_down(Keys.ALT).send_keys(Keys.RETURN)
             .key_up(Keys.ALT).perform(), "true"),
            ("the button again", click, "false"),
        ]
        for name, toggle, on in steps:
            with self.subTest(name):
                toggle()
                b.wait_for("return !!document.fullscreenElement === " + on, 5,
                           name + ": fullscreen is not " + on)
                b.wait_for("return document.getElementById('fullscreen')"
                           ".getAttribute('aria-pressed') === '%s'" % on,
                           5, name + ": the button does not say so")
                self.assertLaidOut(name + ": the picture in the new page size")
        # Neither key reached the menu (Enter would start a game).
        self.assertEqual(b.canvas(), self.menu)
        self.assertEqual(b.console_errors(), [])


if __name__ == "__main__":
    unittest.main()
