"""The picture as the page shows it, in headless Chromium: scaled by the
program into the largest 4:3 area of the stage, sharp, at every page size and
device pixel ratio, read back from a screenshot of the page; whole-number
scaling by its control and Scroll Lock, kept in the browser."""
import time
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()

# The view's canvas and the stage's part of it, in device pixels.
VIEW = """
    const v = document.getElementById('view'), s = document.getElementById('stage');
    const r = v.getBoundingClientRect(), t = s.getBoundingClientRect(), d = devicePixelRatio;
    const x = Math.ceil(t.left * d - 0.01), y = Math.ceil(t.top * d - 0.01);
    return {w: v.width, h: v.height, left: r.left * d, top: r.top * d,
            pageW: Math.round(innerWidth * d), pageH: Math.round(innerHeight * d), x: x, y: y,
            stageW: Math.round(t.right * d) - x, stageH: Math.round(t.bottom * d) - y,
            cssW: r.width * d, cssH: r.height * d};"""

# CSS width, height, device pixels a CSS pixel, a phone (touch screen)
VIEWPORTS = [
    (1920, 937, 1, False),
    (1366, 768, 1, False),
    (1280, 720, 1.25, False),
    (1920, 937, 2, False),
    (390, 844, 3, True),
    (844, 390, 3, True),
]


def scroll_lock(b):
    """Scroll Lock, pressed and let go (Selenium's keys have none)."""
    for kind in ("rawKeyDown", "keyUp"):
        b.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": kind, "code": "ScrollLock", "key": "ScrollLock",
            "windowsVirtualKeyCode": 145})


class ViewTest(web_lib.PageTestCase):
    site = SITE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.menu = web_lib.headless_shot(HEADLESS, "wait:3000")

    def emulate(self, w, h, ratio, phone):
        d = self.browser.driver
        if phone:
            web_lib.phone(self.browser, w, h)
        d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": w, "height": h, "deviceScaleFactor": ratio, "mobile": phone})

    def open_menu(self):
        b = self.browser
        b.open(self.server)
        b.wait_for_canvas(self.menu, 10, "the menu")

    def view(self, what, whole_numbers=False):
        """The view once it covers the stage, and the picture's place in it."""
        b = self.browser
        b.wait_for("const v = (function () {%s})();"
                   "return v.w === v.pageW && v.h === v.pageH" % VIEW, 10,
                   what + ": the view does not cover the page")
        time.sleep(0.3)  # the program's next look draws it
        view = b.driver.execute_script(VIEW)
        return view, web_lib.picture_layout(view["stageW"], view["stageH"], whole_numbers)

    def assertSharp(self, view, layout, what):
        shot = web_lib.screenshot(self.browser)
        self.assertEqual(shot[0], view["pageW"], what + ": the screenshot's size")
        self.assertEqual((view["left"], view["top"]), (0, 0), what + ": the view's place")
        origin = (view["x"], view["y"])
        bad = web_lib.unsharp_pixels(shot, origin, layout, self.browser.canvas())
        self.assertEqual(bad[:5], [], "%s: %d device pixels blurred" % (what, len(bad)))

    def test_the_picture_fills_the_stage_sharply_at_every_size(self):
        b = self.browser
        try:
            for w, h, ratio, phone in VIEWPORTS:
                what = "%dx%d at %g%s" % (w, h, ratio, ", a phone" if phone else "")
                with self.subTest(what):
                    self.emulate(w, h, ratio, phone)
                    self.open_menu()
                    view, layout = self.view(what)
                    # One canvas pixel a device pixel; the largest 4:3 area.
                    self.assertAlmostEqual(view["cssW"], view["w"], delta=0.05, msg=what)
                    self.assertAlmostEqual(view["cssH"], view["h"], delta=0.05, msg=what)
                    x, y, pw, ph = layout
                    self.assertTrue(pw == view["stageW"] or ph == view["stageH"], what)
                    if phone and w < h:
                        self.assertEqual(pw, round(w * ratio),
                                         what + ": upright, the picture takes the full width")
                    self.assertSharp(view, layout, what)
                    self.assertEqual(b.canvas(), self.menu, what + ": the picture read back")
        finally:
            b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            web_lib.desktop(b)

    def test_a_game_s_changes_reach_the_view(self):
        """Only what changed is scaled and put on the view: through a game's
        moves, a pause and a resize it still shows exactly the picture."""
        b = self.browser
        try:
            self.emulate(1366, 768, 1, False)
            self.open_menu()
            steps = [
                ("a game's start", "Enter wait:1500"),
                ("moves", "7 wait:100 7 wait:100 8 wait:100 9 wait:300"),
                ("a drop", "Space wait:700"),
                ("a move after it", "9 wait:200"),
                ("a pause", "Pause wait:500"),
                ("the pause's end", "x wait:300"),
            ]
            for what, keys in steps:
                with self.subTest(what):
                    b.keys(keys)
                    self.assertSharpWhileStill(what)
            self.emulate(1280, 720, 1.25, False)
            self.assertSharpWhileStill("a resize in a game")
        finally:
            b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def assertSharpWhileStill(self, what):
        """assertSharp on a screenshot taken while the picture stood still
        (the same before and after it), between two of the game's steps."""
        b = self.browser
        for _ in range(10):
            view, layout = self.view(what)
            before = b.canvas()
            shot = web_lib.screenshot(b)
            if b.canvas() != before:
                continue
            bad = web_lib.unsharp_pixels(shot, (view["x"], view["y"]), layout, before)
            self.assertEqual(bad[:5], [], "%s: %d device pixels not the picture's" %
                             (what, len(bad)))
            return
        self.fail(what + ": the picture never stood still for a screenshot")

    def test_whole_number_scaling_by_its_control_and_scroll_lock_kept_in_the_browser(self):
        b = self.browser
        try:
            self.emulate(1920, 937, 1, False)
            self.open_menu()
            b.driver.execute_script("localStorage.removeItem('fourfall.integer-scale')")
            self.open_menu()
            steps = [
                # what, how, whole numbers after it
                ("the control", lambda: b.driver.find_element("id", "whole-numbers").click(), True),
                ("Scroll Lock", lambda: scroll_lock(b), False),
                ("Scroll Lock again", lambda: scroll_lock(b), True),
                ("a reload", self.open_menu, True),
                ("the control again", lambda: b.driver.find_element("id", "whole-numbers").click(),
                 False),
            ]
            for what, how, whole in steps:
                with self.subTest(what):
                    how()
                    b.wait_for("return document.getElementById('whole-numbers')"
                               ".getAttribute('aria-pressed') === '%s'" % ("true" if whole else
                                                                           "false"),
                               5, what + ": the control does not say so")
                    view, layout = self.view(what, whole)
                    x, y, pw, ph = layout
                    if whole:
                        self.assertEqual(pw % 640, 0, what)
                    else:
                        self.assertTrue(pw == view["stageW"] or ph == view["stageH"], what)
                    self.assertSharp(view, layout, what)
            self.assertEqual(b.canvas(), self.menu, "a key reached the program")
        finally:
            b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    unittest.main()
