"""The on-screen keys of a phone's touch screen, held upright and on its side:
they stand as a PC's keypad and say what they do in a game; taps at the keys'
centres type what the keyboard's keys type and play the menu and a game as
fourfall-headless plays them with those keys; 7, 9, 4 and 8 held repeat as the
gamepad's D-pad does, the others type once; the keys leave the picture its box
(upright the full width at the top, sideways between them); the Keyboard
button's input sends the phone keyboard's text as keys."""
import time
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()
# Each on-screen key in its order on the page, as a PC's keypad and then the
# command keys: its label, what it says it does in a game, its name for a
# screen reader and the keyboard key it types (as a key script).
KEYS = [
    ("7", "left", "7: left", "7"), ("8", "rotate", "8: rotate", "8"),
    ("9", "right", "9: right", "9"),
    ("4", "down", "4: down", "4"), ("5", "", "5", "5"), ("6", "level up", "6: level up", "6"),
    ("1", "next", "1: next", "1"), ("2", "", "2", "2"), ("3", "", "3", "3"),
    ("-", "", "Minus", "-"), ("0", "", "0", "0"), ("+", "", "Plus", "+"),
    ("Space", "drop", "Space: drop", "Space"), ("Enter", "", "Enter", "Enter"),
    ("Esc", "quit", "Escape: quit", "Esc"), ("Backspace", "", "Backspace", "Backspace"),
    ("I", "", "I", "i"), ("L", "kind", "L: kind", "l"), ("S", "sound", "S: sound", "s"),
    ("Y", "", "Y", "y")]
KEYBOARD = ("Keyboard", "", "Keyboard: type with the phone's keyboard")
SPOKEN = {k[0]: k[2] for k in KEYS}
UPRIGHT, ON_ITS_SIDE = (390, 844), (844, 390)
MENU = "wait:3000"

# What reaches the program's key queue, logged with its time and kept from the
# program; and the times of the fingers' pointer events.
LOG_KEYS = ("window.touchLog = [];"
            "Fourfall.push = name => touchLog.push([name, performance.now()]);"
            "window.pointerLog = [];"
            "for (const t of ['pointerdown', 'pointerup', 'pointercancel', 'pointerleave'])"
            "  document.addEventListener(t, e => {"
            "    const b = e.target.closest && e.target.closest('#touch button');"
            "    pointerLog.push([t, performance.now(), b && b.getAttribute('aria-label')]);"
            "  }, true);")
TAKE_LOG = "const l = touchLog; touchLog = []; return l.map(k => k[0]);"
TAKE_TIMED = ("const l = [touchLog, pointerLog]; touchLog = []; pointerLog = [];"
              "return l;")
BUTTONS = ("return Array.from(document.querySelectorAll('#touch button'), b => {"
           "  const r = b.getBoundingClientRect(), does = b.querySelector('.does');"
           "  return [b.querySelector('.key').textContent, does ? does.textContent : '',"
           "          b.getAttribute('aria-label'), r.left, r.top, r.right, r.bottom]; })")


def on_screen(label):
    """The selector of the on-screen key labelled label."""
    return '#touch button[aria-label="%s"]' % SPOKEN[label]


def centre(box):
    return (box[0] + box[2]) / 2, (box[1] + box[3]) / 2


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

    def test_the_keys_stand_as_a_keypad_and_say_what_they_do(self):
        b = self.browser
        for size in (UPRIGHT, ON_ITS_SIDE):
            with self.subTest(size=size):
                web_lib.phone(b, *size)
                b.open(self.server)
                buttons = self.run_js(BUTTONS)
                self.assertEqual([tuple(k[:3]) for k in buttons],
                                 [k[:3] for k in KEYS] + [KEYBOARD])
                # 7 8 9 / 4 5 6 / 1 2 3 / - 0 +: rows of three, in columns.
                pad = buttons[:12]
                for i, (label, _, _, left, top, right, bottom) in enumerate(pad):
                    row, column = pad[i - i % 3], pad[i % 3]
                    self.assertEqual((top, left), (row[4], column[3]), label)
                    if i % 3:
                        self.assertGreater(left, pad[i - 1][5], label)
                    if i >= 3:
                        self.assertGreater(top, pad[i - 3][6], label)
                # The command keys stand apart from the keypad, on its right.
                self.assertGreater(min(k[3] for k in buttons[12:]), max(k[5] for k in pad))

    def test_each_key_types_what_its_keyboard_key_types(self):
        b = self.browser
        for size in (UPRIGHT, ON_ITS_SIDE):
            with self.subTest(size=size):
                web_lib.phone(b, *size)
                b.open(self.server)
                self.run_js(LOG_KEYS)
                for label, _, _, keys in KEYS:
                    # Typed at the touch, once: the lift adds nothing.
                    web_lib.touch(b, on_screen(label))
                    tapped = self.run_js(TAKE_LOG)
                    web_lib.lift(b)
                    self.assertEqual(self.run_js(TAKE_LOG), [], "the lift of %r" % label)
                    b.keys(keys)
                    typed = self.run_js(TAKE_LOG)
                    self.assertEqual(len(typed), 1, "the keyboard's %r" % keys)
                    self.assertEqual(tapped, typed, "the on-screen %r" % label)
                self.assertEqual(self.focused(), "view")

    def test_taps_play_as_the_keys_do(self):
        b = self.browser
        web_lib.phone(b, *UPRIGHT)
        for taps, keys, what in [
                (["I"], "i", "the help page"),
                (["L"], "l", "the best scores"),
                (["5", "+", "+", "-", "S"], "5 + + - s", "the level, tiles and sound"),
                (["0", "7", "Esc"], "0 7 Esc", "the quit question"),
                # In a game, before the piece's first fall (about 0.8 s).
                (["Enter", "7", "Esc"], "Enter 7 Esc", "7 moves the piece left"),
                (["Enter", "9", "9", "Esc"], "Enter 9 9 Esc", "9 moves the piece right"),
                (["Enter", "8", "Esc"], "Enter 8 Esc", "8 rotates the piece"),
                (["Esc", "Y"], "Esc y", "the goodbye")]:
            with self.subTest(what):
                b.open(self.server)
                b.wait_for_canvas(web_lib.headless_shot(HEADLESS, MENU), 10, "the menu")
                for label in taps:
                    web_lib.tap(b, on_screen(label))
                b.wait_for_canvas(web_lib.headless_shot(HEADLESS, MENU + " " + keys + " wait:500"),
                                  10, what)
                self.assertEqual(self.focused(), "view")
        web_lib.tap(b, on_screen("Space"))
        b.wait_for("return document.getElementById('message').textContent", 10,
                   "a key at the goodbye did not end the program")
        self.assertIn("has ended", b.message())

    def hold(self, label, seconds, slide=False):
        """A finger on the key for seconds (slid off it onto the picture at
        the end when slide), then lifted; the keys typed, with their times,
        and the times the hold began and ended (ms)."""
        b = self.browser
        web_lib.touch(b, on_screen(label))
        time.sleep(seconds)
        if slide:
            # In steps, as a finger moves, from the key's centre to the picture's.
            (x0, y0), (x1, y1) = (centre(web_lib.box(b, on_screen(label))),
                                  centre(web_lib.box(b, "#picture")))
            for i in range(1, 6):
                b.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                    "type": "touchMove",
                    "touchPoints": [{"x": x0 + (x1 - x0) * i / 5, "y": y0 + (y1 - y0) * i / 5}]})
            time.sleep(0.3)
        web_lib.lift(b)
        time.sleep(0.3)  # nothing more after the end
        typed, pointer = self.run_js(TAKE_TIMED)
        self.assertEqual(pointer[0][0::2], ["pointerdown", SPOKEN[label]])
        ends = [t for kind, t, on in pointer if kind != "pointerdown" and on == SPOKEN[label]]
        lifts = [t for kind, t, _ in pointer if kind == "pointerup"]
        self.assertTrue(lifts, "%r: the finger's lift did not come" % label)
        if slide:
            # Off the key 0.3 s before the lift.
            self.assertLess(ends[0], lifts[0] - 200, "%r: the slide did not leave it" % label)
        return typed, pointer[0][1], ends[0]

    def test_left_right_down_and_rotate_repeat_while_held(self):
        b = self.browser
        web_lib.phone(b, *UPRIGHT)
        b.open(self.server)
        self.run_js(LOG_KEYS)
        for label, seconds, slide, repeats in [
                ("7", 1.0, False, True), ("9", 0.7, False, True), ("4", 0.7, False, True),
                ("8", 0.7, True, True), ("7", 0.25, False, False),
                ("5", 1.0, False, False), ("Space", 1.0, False, False),
                ("6", 0.7, False, False), ("Esc", 0.7, False, False)]:
            with self.subTest(key=label, seconds=seconds, slide=slide):
                typed, down, end = self.hold(label, seconds, slide)
                names = {name for name, _ in typed}
                self.assertEqual(len(names), 1, "%r typed %r" % (label, names))
                times = [t - down for _, t in typed]
                self.assertLess(times[0], 20, "%r: not typed at the touch" % label)
                if not repeats:
                    self.assertEqual(len(times), 1, "%r repeated: %r" % (label, times))
                    continue
                # Again after 400 ms, then every 50 ms, until the lift or the
                # slide off the key.
                self.assertLessEqual(times[-1], end - down + 5, "%r went on after its end" % label)
                self.assertTrue(395 <= times[1] - times[0] <= 550,
                                "%r: the first repeat came at %r" % (label, times[1] - times[0]))
                gaps = sorted(b - a for a, b in zip(times[1:], times[2:]))
                self.assertTrue(40 <= gaps[len(gaps) // 2] <= 65,
                                "%r: repeats every %r ms" % (label, gaps))
                want = 2 + int((end - down - 400) // 50)
                self.assertTrue(want - 3 <= len(times) <= want + 1,
                                "%r held %d ms typed %d times, not %d" % (
                                    label, end - down, len(times), want))

    def test_the_last_key_pressed_repeats(self):
        b = self.browser
        web_lib.phone(b, *UPRIGHT)
        b.open(self.server)
        self.run_js(LOG_KEYS)
        points = []
        for label in ("7", "9"):
            left, top, right, bottom = web_lib.box(b, on_screen(label))
            points.append({"x": (left + right) / 2, "y": (top + bottom) / 2, "id": len(points)})
        d = b.driver
        d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart",
                                                       "touchPoints": points[:1]})
        time.sleep(0.6)
        d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart",
                                                       "touchPoints": points})
        time.sleep(0.6)
        # 7 lifted (the point ended) while 9 is held: 9 goes on.
        d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd",
                                                       "touchPoints": points[:1]})
        time.sleep(0.3)
        web_lib.lift(b)
        typed, pointer = self.run_js(TAKE_TIMED)
        names = [name for name, _ in typed]
        first_9 = names.index("U+39")
        self.assertGreaterEqual(first_9, 3, "7 did not repeat: %r" % names)
        self.assertEqual(set(names[:first_9]), {"U+37"})
        self.assertEqual(set(names[first_9:]), {"U+39"}, "7 repeated after 9's touch")
        lift_7 = next(t for kind, t, on in pointer if kind == "pointerup" and on == SPOKEN["7"])
        self.assertGreater(typed[-1][1], lift_7 + 150, "9 stopped at 7's lift")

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
                time.sleep(0.3)  # the view laid out anew
                stage, picture = web_lib.box(b, "#stage"), web_lib.picture_box(b)
                buttons = self.run_js(BUTTONS)
                for label, _, _, *rect in buttons:
                    self.assertGreaterEqual(min(rect[2] - rect[0], rect[3] - rect[1]), 40,
                                            "%r is too small for a finger" % label)
                    self.assertTrue(rect[0] >= 0 and rect[1] >= 0 and rect[2] <= size[0] and
                                    rect[3] <= size[1], "%r is off the screen" % label)
                    for name, area in (("stage", stage), ("picture", picture)):
                        self.assertFalse(overlap(rect, area), "%r covers the %s" % (label, name))
                width, height = picture[2] - picture[0], picture[3] - picture[1]
                self.assertAlmostEqual(width * 3 / 4, height, delta=1, msg="not 4:3")
                if size == UPRIGHT:
                    # The full width at the top, the keys below.
                    self.assertAlmostEqual(picture[0], 0, delta=1)
                    self.assertAlmostEqual(width, size[0], delta=1)
                    self.assertAlmostEqual(picture[1], 0, delta=1)
                    self.assertGreaterEqual(min(k[4] for k in buttons), picture[3])
                else:
                    # Between the keypad on the left and the command keys on
                    # the right, most of the phone's height.
                    self.assertLessEqual(max(k[5] for k in buttons[:12]), picture[0])
                    self.assertGreaterEqual(min(k[3] for k in buttons[12:]), picture[2])
                    self.assertGreaterEqual(height, 0.85 * size[1])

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
        # Keys of the phone's keyboard (and a keyboard's) type once; Enter (a
        # name's end) closes the phone's keyboard.
        for key, code in (("Backspace", 8), ("Enter", 13)):
            for kind in ("rawKeyDown", "keyUp"):
                d.execute_cdp_cmd("Input.dispatchKeyEvent", {
                    "type": kind, "key": key, "code": key, "windowsVirtualKeyCode": code})
        self.assertEqual(self.run_js(TAKE_LOG), ["code:Backspace", "code:Enter"])
        self.assertEqual(self.run_js("return document.getElementById('touch-input').value"), "")
        self.assertEqual(self.focused(), "view")
        # An on-screen key leaves the phone's keyboard open; Keyboard again
        # closes it.
        web_lib.tap(b, "#touch-keyboard")
        self.assertEqual(self.focused(), "touch-input")
        web_lib.tap(b, on_screen("7"))
        self.assertEqual(self.run_js(TAKE_LOG), ["U+37"])
        self.assertEqual(self.focused(), "touch-input")
        web_lib.tap(b, "#touch-keyboard")
        self.assertEqual(self.focused(), "view")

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
