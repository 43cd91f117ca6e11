"""A replay's controls in the page: what they show is what the program told
the page (Fourfall.replayStatus), each control puts its word in the
program's key list, the timeline seeks where it is dragged and never ends a
pause, leaving drops the replay from the address and plays the player's own
game, and the controls leave the picture its room at every page size.

The program here is told nothing of a replay: a few lines of the test make
the page one (recordings.replaying(), as the program's start of a replay
calls it), give it the program's status, and note every word the program
takes from its key list."""
import os
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains

import web_lib

SITE, HEADLESS = web_lib.arguments()
TABLE = "/fourfall/fourfall.hsc"
# One record of the player's own table: Ann, 250 points, 2026-12-22.
PLAYERS_TABLE = bytes.fromhex(
    "03416e6e0000000000000000000000000000000000fa00083230323631323232")

# The page made a replay; every word the program takes from the list noted.
STUB = """
    const taken = window.fourfallTaken = [];
    Fourfall.keys.shift = function () {
        const k = Array.prototype.shift.call(this);
        if (k !== undefined) taken.push(k);
        return k;
    };
    Fourfall.recordings.replaying();"""

# What the controls show.
SHOWN = """
    const $ = id => document.getElementById(id);
    const t = $('replay-timeline');
    return {time: $('replay-time').textContent, speed: $('replay-speed').textContent,
            state: $('replay-state').textContent, pause: $('replay-pause').textContent,
            pauseOff: $('replay-pause').disabled, stepOff: $('replay-step').disabled,
            slowerOff: $('replay-slower').disabled, fasterOff: $('replay-faster').disabled,
            max: t.max, value: t.value, positionMs: t.dataset.positionMs,
            valueText: t.getAttribute('aria-valuetext')};"""


def status(browser, *args):
    browser.driver.execute_script("Fourfall.replayStatus(...arguments)", *args)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class ReplayControlsTest(web_lib.PageTestCase):
    site = SITE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.menu = web_lib.headless_shot(HEADLESS, "wait:3000")

    def setUp(self):
        web_lib.desktop(self.browser)

    def replay(self, fragment=""):
        """The page at the menu, made a replay."""
        b = self.browser
        b.open(self.server)
        if fragment:
            b.driver.execute_script("history.replaceState(null, '', location.href + arguments[0])",
                                    fragment)
        b.wait_for_canvas(self.menu, 10, "the menu")
        b.driver.execute_script(STUB)

    def taken(self):
        return self.browser.driver.execute_script("return window.fourfallTaken.slice()")

    def taken_replay_words(self, want, what):
        """The page:replay: words the program took, once there are want of them."""
        b = self.browser
        b.wait_for("return window.fourfallTaken.filter(k => k.startsWith('page:replay:'))"
                   ".length >= arguments[0]", 5, what, want)
        return [k for k in self.taken() if k.startswith("page:replay:")]

    def click(self, element_id):
        d = self.browser.driver
        ActionChains(d).click(d.find_element("id", element_id)).perform()

    # --- tests --------------------------------------------------------------

    def test_the_controls_show_what_the_program_says(self):
        b = self.browser
        self.replay()
        self.assertEqual(b.driver.title, "Fourfall - replay")
        self.assertEqual(b.driver.execute_script(
            "return document.getElementById('replay-mark').parentElement.id"), "replay-status",
            "the REPLAY tag stands beside the position")
        # position, length, length known, rate, paused, ended -> time, speed,
        # state, the pause button's word, which buttons are off
        cases = [
            ((0, 53400, True, 1, 1, False, False),
             ("0:00 / 0:53", "x1", "playing", "Pause", {"step"})),
            ((12345, 53400, False, 2, 1, True, False),
             ("0:12 / 0:53+", "x2", "paused", "Go on", set())),
            ((59999, 61000, True, 1, 4, True, False),
             ("0:59 / 1:01", "x1/4", "paused", "Go on", {"slower"})),
            ((5000, 3600000, True, 2, 4, False, False),
             ("0:00:05 / 1:00:00", "x1/2", "playing", "Pause", {"step"})),
            ((3723000, 3725999, True, 32, 2, False, False),
             ("1:02:03 / 1:02:05", "x16", "playing", "Pause", {"step", "faster"})),
            ((600000, 600000, True, 1, 1, True, True),
             ("10:00 / 10:00", "x1", "ended", "Go on", {"pause", "step"})),
            # a length not yet known is at least the position
            ((30000, 10000, False, 1, 1, True, False),
             ("0:30 / 0:30+", "x1", "paused", "Go on", set())),
        ]
        for args, (time_text, speed, state, pause, off) in cases:
            with self.subTest(args=args):
                status(b, *args)
                shown = b.driver.execute_script(SHOWN)
                length = max(args[0], args[1])
                self.assertEqual((shown["time"], shown["speed"], shown["state"], shown["pause"]),
                                 (time_text, speed, state, pause))
                self.assertEqual({k for k in ("pause", "step", "slower", "faster")
                                  if shown[k + "Off"]}, off)
                self.assertEqual((shown["max"], shown["value"], shown["positionMs"]),
                                 (str(length), str(args[0]), str(args[0])))
                self.assertEqual(shown["valueText"], time_text.replace(" / ", " of "))

    def test_each_control_puts_its_word_in_the_programs_list(self):
        b = self.browser
        self.replay()
        status(b, 20000, 60000, True, 1, 1, True, False)  # paused: Step is on
        cases = [
            ("replay-pause", "page:replay:pause"),
            ("replay-step", "page:replay:step"),
            ("replay-slower", "page:replay:slower"),
            ("replay-faster", "page:replay:faster"),
            ("replay-stop", "page:replay:leave"),
        ]
        for n, (button, word) in enumerate(cases, 1):
            with self.subTest(button=button):
                self.click(button)
                self.assertEqual(self.taken_replay_words(n, button + " put nothing")[-1], word)
                self.assertEqual(b.driver.execute_script("return document.activeElement.id"),
                                 "view", "the focus goes back to the picture")
        # The program is the truth: its word, not the click, turns the button.
        shown = b.driver.execute_script(SHOWN)
        self.assertEqual((shown["pause"], shown["time"]), ("Go on", "0:20 / 1:00"))
        status(b, 20000, 60000, True, 1, 1, False, False)
        self.assertEqual(b.driver.execute_script(SHOWN)["pause"], "Pause")
        self.assertNotIn("page:click", self.taken())

    def test_the_timeline_seeks_where_it_is_dragged_and_ends_no_pause(self):
        b = self.browser
        d = b.driver
        self.replay()
        status(b, 0, 60000, True, 1, 1, True, False)
        timeline = d.find_element("id", "replay-timeline")
        left, top, right, bottom = web_lib.box(b, "#replay-timeline")
        width = right - left
        # Held at a quarter, then at three quarters: the program's status
        # meanwhile leaves the thumb under the mouse.
        # (One chain: ChromeDriver lets go of the range at the next chain's move.)
        chain = ActionChains(d)
        chain.move_to_element_with_offset(timeline, int(-width / 4), 0).click_and_hold()
        for _ in range(4):
            chain.move_by_offset(int(width / 8), 0)
        chain.perform()
        held = int(d.execute_script("return document.getElementById('replay-timeline').value"))
        self.assertAlmostEqual(held, 45000, delta=2000)
        status(b, 1000, 60000, True, 1, 1, True, False)
        self.assertEqual(d.execute_script(SHOWN)["value"], str(held), "a status moved the thumb")
        ActionChains(d).release().perform()
        seeks = self.taken_replay_words(2, "the drag sought nowhere")
        self.assertTrue(all(k.startswith("page:replay:seek:") for k in seeks), seeks)
        values = [int(k.rsplit(":", 1)[1]) for k in seeks]
        self.assertAlmostEqual(values[0], 15000, delta=2000)
        self.assertEqual(values[-1], held, "the last seek is where the thumb was let go")
        self.assertNotIn("page:click", self.taken(), "the drag ended the pause")
        self.assertNotIn("page:replay:pause", self.taken())
        # Let go, the thumb follows the program again.
        status(b, held, 60000, True, 1, 1, True, False)
        shown = d.execute_script(SHOWN)
        self.assertEqual((shown["value"], shown["positionMs"]), (str(held), str(held)))
        # Seeks the program has not taken yet are one: the latest.
        waiting = d.execute_script("""
            const t = document.getElementById('replay-timeline');
            for (const v of [100, 200, 300]) {
                t.value = String(v);
                t.dispatchEvent(new Event('input'));
            }
            return Fourfall.keys.filter(k => k.startsWith('page:replay:'));""")
        self.assertEqual(waiting, ["page:replay:seek:300"])

    def test_the_arrow_keys_switch_leaves_a_replays_keys_alone(self):
        b = self.browser
        self.replay()
        status(b, 20000, 60000, True, 1, 1, True, False)
        before = b.driver.execute_script(SHOWN)
        self.click("arrow-keys")
        try:
            self.assertEqual(b.driver.execute_script(SHOWN), before)
            b.keys("Left Right")
            b.wait_for("return window.fourfallTaken.includes('code:ArrowRight')", 5,
                       "the keys did not reach the program")
            self.assertEqual([k for k in self.taken() if not k.startswith("page:")],
                             ["code:ArrowLeft", "code:ArrowRight"])
            self.assertTrue(b.driver.execute_script(
                "return document.getElementById('keys-note').hidden"))
        finally:
            self.click("arrow-keys")  # off again, as this browser had it

    def test_leaving_drops_the_replay_from_the_address_and_plays_anew(self):
        b = self.browser
        self.replay("#replay=AAAA")
        b.driver.execute_script("window.fourfallBeforeLeaving = true; Fourfall.leaveReplay()")
        b.wait_for("return !window.fourfallBeforeLeaving && window.Module && Module.calledRun",
                   20, "the page did not start anew")
        self.assertEqual(b.driver.execute_script("return location.hash"), "")
        self.assertIn("start=", b.driver.current_url, "the rest of the address stays")
        b.wait_for_canvas(self.menu, 10, "the player's own menu")
        self.assertEqual(b.driver.title, "Fourfall")
        self.assertTrue(b.driver.execute_script("return document.getElementById('replay').hidden"))

    def assertTouchWorks(self):
        """A tap on Pause, and a finger's drag along the timeline from a
        quarter to three quarters of it (the status says 60 s)."""
        b = self.browser
        d = b.driver
        n = len(self.taken_replay_words(0, ""))
        web_lib.tap(b, "#replay-pause")
        self.assertEqual(self.taken_replay_words(n + 1, "the tap put nothing")[-1],
                         "page:replay:pause")
        left, top, right, bottom = web_lib.box(b, "#replay-timeline")
        y = (top + bottom) / 2
        along = [left + (right - left) * f for f in (0.25, 0.4, 0.6, 0.75)]
        d.execute_cdp_cmd("Input.dispatchTouchEvent",
                          {"type": "touchStart", "touchPoints": [{"x": along[0], "y": y}]})
        for x in along[1:]:
            d.execute_cdp_cmd("Input.dispatchTouchEvent",
                              {"type": "touchMove", "touchPoints": [{"x": x, "y": y}]})
        web_lib.lift(b)
        b.wait_for("return window.fourfallTaken.filter(k => k.startsWith('page:replay:seek:'))"
                   ".length > 0", 5, "the finger's drag sought nowhere")
        time.sleep(0.2)
        seeks = [int(k.rsplit(":", 1)[1]) for k in self.taken()
                 if k.startswith("page:replay:seek:")]
        self.assertAlmostEqual(seeks[-1], 45000, delta=3000)
        self.assertNotIn("page:click", self.taken())

    def test_the_controls_leave_the_picture_its_room(self):
        b = self.browser
        d = b.driver
        # CSS width, height, a phone; where the controls stand
        cases = [
            (1920, 937, False, "below"),
            (800, 600, False, "below"),
            (390, 844, True, "below"),
            (844, 390, True, "beside"),
        ]
        for w, h, phone, where in cases:
            with self.subTest(size=(w, h)):
                if phone:
                    web_lib.phone(b, w, h)
                else:
                    web_lib.desktop(b)
                    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": w, "height": h, "deviceScaleFactor": 1, "mobile": False})
                self.replay()
                status(b, 20000, 60000, True, 1, 1, True, False)
                # The program is told the stage's new size and lays the view out.
                b.wait_for("""
                    const v = Fourfall.viewSize(), r = document.getElementById('stage')
                        .getBoundingClientRect(), q = devicePixelRatio;
                    return v.sh === Math.round(r.bottom * q) - Math.ceil(r.top * q - 0.01) &&
                           v.sw === Math.round(r.right * q) - Math.ceil(r.left * q - 0.01);""",
                           5, "the view was not laid out anew")
                picture = web_lib.picture_box(b)
                panel = web_lib.box(b, "#replay")
                self.assertFalse(overlap(picture, panel), (picture, panel))
                self.assertFalse(overlap(web_lib.box(b, "#stage"), panel))
                for part in ("replay-timeline", "replay-pause", "replay-step", "replay-slower",
                             "replay-faster", "replay-stop", "replay-time"):
                    r = web_lib.box(b, "#" + part)
                    self.assertTrue(0 <= r[0] < r[2] <= w and 0 <= r[1] < r[3] <= h,
                                    "%s lies outside the page: %r" % (part, r))
                    self.assertFalse(overlap(picture, r), part + " covers the picture")
                if where == "below":
                    self.assertGreaterEqual(panel[1], picture[3] - 0.5)
                else:
                    self.assertGreaterEqual(panel[0], picture[2] - 0.5)
                if phone:
                    self.assertEqual(d.execute_script(
                        "return document.getElementById('touch-digits').getClientRects()"
                        ".length"), 0, "the touch keys stay in a replay")
                    r = web_lib.box(b, "#replay-pause")
                    self.assertGreaterEqual(min(r[2] - r[0], r[3] - r[1]), 44)
                if phone:
                    self.assertTouchWorks()
                if phone and where == "below":
                    self.assertEqual((picture[0], picture[1], picture[2]), (0, 0, w),
                                     "upright, the picture keeps the full width at the top")
                b.wait_for_canvas(self.menu, 5, "the picture under the controls")
        web_lib.desktop(b)


class RealReplayTest(web_lib.PageTestCase):
    """The controls on the program itself: every picture on the way is the
    headless runner's at the position the timeline gives, and leaving goes
    back to the player's own game with its table as it was."""
    site = SITE

    work_prefix = "fourfall-replay-page-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.recording = os.path.join(cls.work, "game.rec")
        with open(cls.recording, "wb") as f:
            f.write(web_lib.minute_game())
        cls.menu = web_lib.headless_shot(HEADLESS, "wait:3000")

    def shot_at(self, ms):
        return web_lib.replay_shot(HEADLESS, self.recording, self.work, ms)

    def shown(self):
        return self.browser.driver.execute_script(SHOWN)

    def click(self, element_id):
        d = self.browser.driver
        ActionChains(d).click(d.find_element("id", element_id)).perform()

    def test_keys_and_buttons_show_the_headless_picture_and_leave_to_the_players_game(self):
        b = self.browser
        d = b.driver
        b.open(self.server)
        b.wait_for_canvas(self.menu, 10, "the menu")
        d.execute_async_script("""
            const done = arguments[1];
            FS.writeFile(arguments[0], new Uint8Array(%s));
            FS.syncfs(false, () => done());""" % list(PLAYERS_TABLE), TABLE)
        d.find_element("id", "recording-file").send_keys(self.recording)
        b.wait_for("return !document.getElementById('replay').hidden && "
                   "document.getElementById('replay-state').textContent === 'playing'", 20,
                   "the replay's controls did not come")
        # (what is done: a button to click or keys to type) -> what the
        # controls then say: the position (None: any), speed and state.
        cases = [
            ("button:replay-pause", None, "x1", "paused"),
            ("keys:Home", 0, "x1", "paused"),
            ("keys:Right Right Right", 30000, "x1", "paused"),
            ("keys:.", "after", "x1", "paused"),
            ("keys:+", "same", "x2", "paused"),
            ("button:replay-slower", "same", "x1", "paused"),
            ("keys:Left", "back", "x1", "paused"),
            ("keys:End", None, "x1", "ended"),
        ]
        position = None
        for action, where, speed, state in cases:
            with self.subTest(action):
                kind, what = action.split(":", 1)
                if kind == "button":
                    self.click(what)
                else:
                    b.keys(what)
                want = {"speed": speed, "state": state}
                if isinstance(where, int):
                    want["positionMs"] = str(where)
                shown = b.wait_for("""
                    const s = arguments[1], want = arguments[0];
                    for (const k in want) if (s[k] !== want[k]) return null;
                    return s;""".replace("arguments[1]", "(function () {%s})()" % SHOWN),
                                   20, "%s: the controls say %s, not %s" % (
                                       action, self.shown(), want), want)
                got = int(shown["positionMs"])
                if where == "after":
                    self.assertGreater(got, position)
                    self.assertEqual(self.shot_at(got - 1), self.shot_at(position),
                                     "the step passed a change before %d ms" % got)
                elif where == "same":
                    self.assertEqual(got, position)
                elif where == "back":
                    self.assertEqual(got, position - 10000)
                position = got
                b.wait_for_canvas(self.shot_at(None if state == "ended" else got), 20,
                                  "%s at %d ms" % (action, got))
        # Esc leaves: the player's own game, from its menu, with its table.
        b.keys("Esc")
        b.wait_for("return document.getElementById('replay').hidden && "
                   "!location.hash && window.Module && Module.calledRun", 20,
                   "Esc did not leave the replay")
        b.wait_for_canvas(self.menu, 10, "the player's menu after the replay")
        self.assertEqual(d.title, "Fourfall")
        self.assertEqual(b.page_file(TABLE), PLAYERS_TABLE)
        self.assertEqual(b.console_errors(), [])


if __name__ == "__main__":
    unittest.main()
