"""A replay's controls in the page, as the page's events and keys drive the
program's viewer: each picture the page shows is fourfall-headless's at the
position Fourfall.replayStatus gives; a seek back starts the program anew in
the same page (no reload) as often as it is asked for; leave hands the page
back through Fourfall.leaveReplay."""
import os
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()


class ReplayControlsTest(web_lib.PageTestCase):
    site = SITE
    work_prefix = "fourfall-replay-controls-"

    def shot_at(self, ms):
        return web_lib.replay_shot(HEADLESS, self.recording, self.work, ms)

    def status(self):
        return self.browser.driver.execute_script("return window.lastStatus || null")

    def test_controls_show_the_headless_picture_at_each_position(self):
        b = self.browser
        self.recording = os.path.join(self.work, "game.rec")
        with open(self.recording, "wb") as f:
            f.write(web_lib.minute_game())
        b.open(self.server)
        b.driver.execute_script("window.fourfallBeforeReplay = true")
        b.driver.find_element("id", "recording-file").send_keys(self.recording)
        b.wait_for("return !window.fourfallBeforeReplay && window.Module && Module.calledRun",
                   20, "the page did not start anew for the replay")
        b.driver.execute_script("""
            window.statusCalls = 0;
            Fourfall.replayStatus = (position, length, known, num, den, paused, ended) => {
                window.statusCalls += 1;
                window.lastStatus = {position, length, known, rate: num + "/" + den, paused,
                                     ended};
            };
            Fourfall.leaveReplay = () => { window.left = true; };""")
        b.wait_for("return window.lastStatus && !window.lastStatus.paused", 20,
                   "no status while playing")
        # event (a page event, or keys:SCRIPT), then what the status says: the
        # position (None: any), the rate, and whether it ended.
        cases = [
            ("page:replay:pause", None, "1/1", False),
            ("page:replay:home", 0, "1/1", False),
            ("page:replay:seek:30000", 30000, "1/1", False),
            ("keys:Right", 40000, "1/1", False),
            ("page:replay:seek:10000", 10000, "1/1", False),  # back: the program anew
            ("keys:Left", 0, "1/1", False),
            ("page:replay:seek:30000", 30000, "1/1", False),
            ("page:replay:step", None, "1/1", False),
            ("page:replay:faster", None, "2/1", False),
            ("keys:- -", None, "1/2", False),
            ("page:replay:end", None, "1/2", True),
            ("page:replay:seek:20000", 20000, "1/2", False),
        ]
        for event, position, rate, ended in cases:
            with self.subTest(event):
                before = self.status()
                if event.startswith("keys:"):
                    b.keys(event[5:])
                else:
                    b.driver.execute_script("Fourfall.push(arguments[0])", event)
                want = {"rate": rate, "ended": ended, "paused": True}
                if position is not None:
                    want["position"] = position
                got = b.wait_for("""
                    const s = window.lastStatus, want = arguments[0];
                    for (const k in want) if (s[k] !== want[k]) return null;
                    return s;""", 20, "%s: the status is %s, not %s" % (
                        event, self.status(), want), want)
                pos = got["position"]
                if event == "page:replay:step":
                    self.assertGreater(pos, before["position"])
                    self.assertEqual(self.shot_at(pos - 1), self.shot_at(30000),
                                     "the step passed a change before %d" % pos)
                    self.assertNotEqual(self.shot_at(pos), self.shot_at(30000))
                want_picture = self.shot_at(None if ended else pos)
                b.wait_for_canvas(want_picture, 20, "%s at %d ms" % (event, pos))
        # Leaving hands the page back; no reload came between.
        b.driver.execute_script("Fourfall.push('page:replay:leave')")
        b.wait_for("return window.left === true", 10, "leave did not call Fourfall.leaveReplay")
        self.assertIsNotNone(self.status())
        self.assertEqual(b.console_errors(), [])


if __name__ == "__main__":
    unittest.main()
