"""The on-screen keys of a phone's touch screen, held upright and on its side:
taps at the keys' centres type what the keyboard's keys type, play the menu as
fourfall-headless plays it with those keys, and leave the picture its box; the
Keyboard button's input sends the phone keyboard's text as keys."""
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()
# Each on-screen key and the keyboard key it stands for (as a key script).
KEYS = [(d, d) for d in "1234567890"] + [
    ("-", "-"), ("+", "+"), ("I", "i"), ("L", "l"), ("S", "s"), ("Y", "y"),
    ("Esc", "Esc"), ("Backspace", "Backspace"), ("Space", "Space"), ("Enter", "Enter")]
UPRIGHT, ON_ITS_SIDE = (390, 844), (844, 390)
MENU = "wait:3000"

# What reaches the program's key queue, logged and kept from the program.
LOG_KEYS = "window.touchLog = []; Fourfall.push = name => touchLog.push(name);"
TAKE_LOG = "const l = touchLog; touchLog = []; return l;"


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class TouchTest(web_lib.PageTestCase):
    site = SITE

    def setUp(self):
        self.browser.console_errors()

    def tearDown(self):
        self.assertEqual(self.browser.console_errors(), [])

    def run_js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def focused(self):
        return self.run_js("return document.activeElement.id")

    def test_each_key_types_what_its_keyboard_key_types(self):
        b = self.browser
        for size in (UPRIGHT, ON_ITS_SIDE):
            with self.subTest(size=size):
                web_lib.phone(b, *size)
                b.open(self.server)
                labels = self.run_js("return Array.from(document.querySelectorAll("
                                     "'#touch button'), b => b.textContent)")
                self.assertCountEqual(labels, [k[0] for k in KEYS] + ["Keyboard"])
                self.run_js(LOG_KEYS)
                for label, key in KEYS:
                    # Typed at the touch, once: the lift adds nothing.
                    web_lib.touch(b, "#touch button", label)
                    tapped = self.run_js(TAKE_LOG)
                    web_lib.lift(b)
                    self.assertEqual(self.run_js(TAKE_LOG), [], "the lift of %r" % label)
                    b.keys(key)
                    typed = self.run_js(TAKE_LOG)
                    self.assertEqual(len(typed), 1, "the keyboard's %r" % key)
                    self.assertEqual(tapped, typed, "the on-screen %r" % label)
                self.assertEqual(self.focused(), "picture")

    def test_taps_play_the_menu_as_the_keys_do(self):
        b = self.browser
        web_lib.phone(b, *UPRIGHT)
        for taps, keys, what in [
                (["I"], "i", "the help page"),
                (["L"], "l", "the best scores"),
                (["5", "+", "+", "-", "S"], "5 + + - s", "the level, tiles and sound"),
                (["0", "7", "Esc"], "0 7 Esc", "the quit question"),
                (["Esc", "Y"], "Esc y", "the goodbye")]:
            with self.subTest(what):
                b.open(self.server)
                b.wait_for_canvas(web_lib.headless_shot(HEADLESS, MENU), 10, "the menu")
                for label in taps:
                    web_lib.tap(b, "#touch button", label)
                b.wait_for_canvas(web_lib.headless_shot(HEADLESS, MENU + " " + keys + " wait:500"),
                                  10, what)
                self.assertEqual(self.focused(), "picture")
        web_lib.tap(b, "#touch button", "Space")
        b.wait_for("return document.getElementById('message').textContent", 10,
                   "a key at the goodbye did not end the program")
        self.assertIn("has ended", b.message())

    def test_the_keys_leave_the_picture_its_box(self):
        b = self.browser
        web_lib.phone(b, *UPRIGHT)
        b.open(self.server)
        # The phone turns on its side and back with the page open.
        for size in (UPRIGHT, ON_ITS_SIDE, UPRIGHT):
            with self.subTest(size=size):
                web_lib.phone(b, *size)
                b.wait_for("return innerWidth === %d && innerHeight === %d" % size, 5,
                           "the page did not take the size %r" % (size,))
                screen = (0, 0) + size
                stage, picture = web_lib.box(b, "#stage"), web_lib.box(b, "#picture")
                buttons = self.run_js(
                    "return Array.from(document.querySelectorAll('#touch button'), b => {"
                    "  const r = b.getBoundingClientRect();"
                    "  return [b.textContent, r.left, r.top, r.right, r.bottom]; })")
                for label, *key in buttons:
                    self.assertGreaterEqual(min(key[2] - key[0], key[3] - key[1]), 40,
                                            "%r is too small for a finger" % label)
                    self.assertTrue(key[0] >= 0 and key[1] >= 0 and key[2] <= size[0] and
                                    key[3] <= size[1], "%r is off the screen" % label)
                    for name, area in (("stage", stage), ("picture", picture)):
                        self.assertFalse(overlap(key, area), "%r covers the %s" % (label, name))
                # The 4:3 picture in what is left: the phone's width upright, and
                # most of its height on its side.
                width = min(stage[2] - stage[0], (stage[3] - stage[1]) * 4 / 3)
                if size == UPRIGHT:
                    self.assertEqual(width, size[0])
                else:
                    self.assertGreaterEqual(width * 3 / 4, 0.85 * size[1])

    def test_the_keyboard_button_sends_the_phone_keyboards_text(self):
        b, d = self.browser, self.browser.driver
        web_lib.phone(b, *UPRIGHT)
        b.open(self.server)
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, MENU), 10, "the menu")
        web_lib.tap(b, "#touch-keyboard")
        self.assertEqual(self.focused(), "touch-input")
        d.execute_cdp_cmd("Input.insertText", {"text": "i"})
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, MENU + " i wait:500"), 10,
                          "the help page from the phone's keyboard")

        self.run_js(LOG_KEYS)
        d.execute_cdp_cmd("Input.insertText", {"text": "Ab1"})
        self.assertEqual(self.run_js(TAKE_LOG), ["U+41", "U+62", "U+31"])
        # A word being composed is sent as it grows and shrinks.
        for text in ("n", "na", "n", "no"):
            d.execute_cdp_cmd("Input.imeSetComposition",
                              {"text": text, "selectionStart": len(text),
                               "selectionEnd": len(text)})
        d.execute_cdp_cmd("Input.insertText", {"text": "no"})
        self.assertEqual(self.run_js(TAKE_LOG), ["U+6e", "U+61", "code:Backspace", "U+6f"])
        # Keys of the phone's keyboard (and a keyboard's) type once.
        for key, code in (("Backspace", 8), ("Enter", 13)):
            for kind in ("rawKeyDown", "keyUp"):
                d.execute_cdp_cmd("Input.dispatchKeyEvent", {
                    "type": kind, "key": key, "code": key, "windowsVirtualKeyCode": code})
        self.assertEqual(self.run_js(TAKE_LOG), ["code:Backspace", "code:Enter"])
        self.assertEqual(self.run_js("return document.getElementById('touch-input').value"), "")
        # An on-screen key leaves the phone's keyboard open; Keyboard again
        # closes it.
        web_lib.tap(b, "#touch button", "7")
        self.assertEqual(self.run_js(TAKE_LOG), ["U+37"])
        self.assertEqual(self.focused(), "touch-input")
        web_lib.tap(b, "#touch-keyboard")
        self.assertEqual(self.focused(), "picture")

    def test_no_keys_without_a_touch_screen(self):
        b = self.browser
        web_lib.desktop(b)
        b.open(self.server)
        shown = self.run_js("return Array.from(document.querySelectorAll('#touch button'))"
                            "  .filter(b => b.getClientRects().length).map(b => b.textContent)")
        self.assertEqual(shown, [])
        self.assertEqual(web_lib.box(b, "#stage")[2], self.run_js("return innerWidth"))


if __name__ == "__main__":
    unittest.main()
