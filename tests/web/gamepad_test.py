"""Gamepads in the page, through a scripted navigator.getGamepads with
standard-mapping pads connected and disconnected by their events: a gamepad
alone plays a game to the hall of fame (the triggers' travel, a press that
ends a pause, a held direction's repeat, the name button typing the last name
entered), and the page's recording of it replays headless to the page's
table and canvas; with no gamepad, or none of the standard mapping, the page
runs no timer for them, and after the last one goes it stops looking."""
import base64
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()
TABLE = "/fourfall/fourfall.hsc"
NAME = "fourfall.name"
# The standard mapping's buttons.
A, B, X, Y, LB, RB, LT, RT, BACK, START, LS, RS, UP, DOWN, LEFT, RIGHT = range(16)

# Before the page's scripts: gamepads the test plugs in and presses, and a
# count of the timers and animation frames asked for from gamepad.js.
PADS = r"""
(() => {
  const pads = [];
  const made = (index, mapping) => ({
    index, id: "Fourfall test pad " + index, connected: true, mapping, timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
  });
  Object.defineProperty(Navigator.prototype, "getGamepads",
                        {configurable: true, value: () => pads.slice()});
  const tell = (type, pad) => {
    const e = new Event(type);
    Object.defineProperty(e, "gamepad", {value: pad});
    window.dispatchEvent(e);
  };
  window.testPads = {
    timers: 0,
    connect(mapping) {
      const pad = made(pads.reduce((n, p) => Math.max(n, p.index + 1), 0), mapping);
      pads.push(pad);
      tell("gamepadconnected", pad);
      return pad.index;
    },
    disconnect(index) {
      const pad = pads.splice(pads.findIndex(p => p.index === index), 1)[0];
      pad.connected = false;
      tell("gamepaddisconnected", pad);
    },
    // A trigger reports pressed from a tenth of its travel, as browsers do:
    // the page must go by its value.
    set(index, button, value) {
      const b = pads.find(p => p.index === index).buttons[button];
      b.value = value;
      b.pressed = b.touched = value >= 0.1;
    },
  };
  for (const name of ["setTimeout", "setInterval", "requestAnimationFrame"]) {
    const real = window[name];
    window[name] = function (...args) {
      if (/\/gamepad\.js:/.test(new Error().stack || "")) window.testPads.timers++;
      return real.apply(this, args);
    };
  }
})();
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def recorded_keys(recording):
    return [line.split()[2] for line in recording.decode("latin-1").splitlines()
            if line.startswith("key ")]


def collapsed(keys):
    """Runs of the same key as one "KEYxN" (N > 1), for a readable sequence."""
    out = []
    for k in keys:
        if out and out[-1][0] == k:
            out[-1][1] += 1
        else:
            out.append([k, 1])
    return out


class GamepadTest(web_lib.PageTestCase):
    site = SITE
    work = tempfile.mkdtemp(prefix="fourfall-pad-test-")
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    browser_options = {"downloads": downloads}

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        except Exception:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise
        cls.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                           {"source": PADS})

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.work, ignore_errors=True)

    # --- helpers ------------------------------------------------------------

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def fresh_page(self, name=None):
        """The page at the menu with an empty score table and name kept (None:
        no name)."""
        b = self.browser
        b.open(self.server)
        b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            if (arguments[1] === null) localStorage.removeItem(arguments[2]);
            else localStorage.setItem(arguments[2], arguments[1]);
            if (FS.analyzePath(arguments[0]).exists) FS.unlink(arguments[0]);
            FS.syncfs(false, () => done());""", TABLE, name, NAME)
        b.open(self.server)  # the program starts anew and finds no table
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000"), 10, "the menu")
        for f in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, f))

    def set(self, button, value, pad=0, settle=0.15):
        """The button at value (0..1), then time for the page to look and the
        program to take it."""
        self.js("testPads.set(arguments[0], arguments[1], arguments[2])", pad, button, value)
        time.sleep(settle)

    def tap(self, button, pad=0, then=0.3):
        self.set(button, 1, pad, settle=0.08)
        self.set(button, 0, pad, settle=then)

    def timers(self):
        return self.js("return testPads.timers")

    def save(self):
        """Presses Save recording; the downloaded recording's bytes and path."""
        self.browser.driver.find_element("id", "save-recording").click()
        end = time.time() + 20
        while time.time() < end:
            for f in os.listdir(self.downloads):
                path = os.path.join(self.downloads, f)
                if f.endswith(".rec") and read(path).endswith(b"\n"):
                    return read(path), path
            time.sleep(0.1)
        raise AssertionError("Save recording downloaded nothing")

    # --- tests --------------------------------------------------------------

    def test_a_gamepad_alone_plays_to_the_hall_of_fame(self):
        b = self.browser
        self.fresh_page(name="Pat 2")
        self.js("testPads.connect('standard')")
        # The right trigger (S, the sound) presses from half its travel and
        # lets go below a quarter: two presses in this sweep.
        for value in (0.4, 0.6, 0.3, 0.6, 0.2, 0.6, 0):
            self.set(RT, value, settle=0.2)
        # Paused, a press ends the pause and goes no further.
        b.keys("Pause")
        b.wait_for("return Fourfall.paused", 5, "the Pause key did not pause")
        self.tap(X)
        b.wait_for("return !Fourfall.paused", 5, "a gamepad's press did not end the pause")
        # A game: Start, Left held for a second, three drops, Back; a key
        # for the final score; the name button, Y (a 6) and Start.
        self.tap(START, then=0.6)
        self.set(LEFT, 1, settle=1.0)
        self.set(LEFT, 0, settle=0.3)
        for _ in range(3):
            self.tap(A, then=0.6)
        self.tap(BACK, then=1.2)
        self.tap(B, then=1.5)
        self.tap(RS)
        self.tap(Y)
        self.tap(START)
        b.wait_for("return FS.analyzePath(arguments[0]).exists && "
                   "FS.stat(arguments[0]).size > 0", 20, "no score table in the page", TABLE)
        time.sleep(1)
        # The page keeps the name the save put in for the next name.
        self.assertEqual(self.js("return localStorage.getItem(arguments[0])", NAME), "Pat 26")

        recording, path = self.save()
        shown = b.canvas()
        keys = collapsed(recorded_keys(recording))
        self.assertEqual([k for k, _ in keys],
                         ["S", "Enter", "7", "Space", "Esc", "Backspace",
                          "P", "a", "t", "Space", "2", "6", "Enter"],
                         "the gamepad typed other keys: %s" % keys)
        self.assertEqual(keys[0][1], 2, "the trigger's sweep typed S %d times" % keys[0][1])
        # Held for a second: the first 7, then repeats after 0.4 s every 50 ms.
        self.assertTrue(4 <= keys[2][1] <= 20, "a held Left typed %d times in 1 s" % keys[2][1])
        self.assertEqual(keys[3][1], 3, "three drops")

        # The recording replays headless, every key at its time, to the
        # page's table and to the canvas at the save.
        shot, table = os.path.join(self.work, "last.png"), os.path.join(self.work, "table.hsc")
        run = subprocess.run([HEADLESS, "--replay", path, "--shot", shot, "--table-out", table,
                              "--check-times"], cwd=self.work, capture_output=True, text=True,
                             timeout=300)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(read(table), self.browser.page_file(TABLE))
        screen = web_lib.png_rgb(shot)
        self.assertEqual(screen, shown, web_lib.describe_difference(screen, shown))
        self.assertIn(b"Pat 26", read(table))
        self.assertEqual(b.console_errors(), [])

        # Replayed in the page, its save is no name entered in this browser.
        self.js("localStorage.setItem(arguments[0], 'Zed'); window.beforeReplay = true", NAME)
        b.driver.find_element("id", "recording-file").send_keys(path)
        b.wait_for("return !window.beforeReplay && window.Module && Module.calledRun", 20,
                   "the page did not start anew for the replay")
        b.wait_for("return document.getElementById('recording-note').textContent"
                   " === 'The replay has ended.'", 60, "the replay did not end")
        b.wait_for_canvas(shown, 5, "the replay's last screen")
        self.assertEqual(self.js("return localStorage.getItem(arguments[0])", NAME), "Zed")

    def test_without_a_name_the_name_button_types_nothing(self):
        b = self.browser
        self.fresh_page(name=None)
        self.js("testPads.connect('standard')")
        self.tap(RS)
        self.tap(X)  # a key after it, to know the press before it was taken
        recording, _ = self.save()
        self.assertEqual(recorded_keys(recording), ["1"])
        self.assertEqual(b.console_errors(), [])

    def test_the_page_looks_at_gamepads_only_while_one_is_connected(self):
        b = self.browser
        self.fresh_page()
        time.sleep(2)
        self.assertEqual(self.timers(), 0, "timers for gamepads with none connected")
        # A gamepad without the standard mapping is not looked at.
        self.js("testPads.connect('')")
        time.sleep(0.5)
        self.assertEqual(self.timers(), 0, "timers for a gamepad of no standard mapping")
        first = self.js("return testPads.connect('standard')")
        second = self.js("return testPads.connect('standard')")
        time.sleep(0.5)
        self.assertGreater(self.timers(), 10, "the page does not look at a connected gamepad")
        # The first holds Left at the menu and goes while it is held: its
        # repeats end with it, though the page still looks at the second.
        self.set(LEFT, 1, pad=first, settle=0.7)
        self.js("testPads.disconnect(arguments[0])", first)
        time.sleep(1)
        self.tap(X, pad=second)
        recording, _ = self.save()
        keys = collapsed(recorded_keys(recording))
        self.assertEqual([k for k, _ in keys], ["7", "1"], keys)
        self.assertTrue(2 <= keys[0][1] <= 16,
                        "Left held 0.7 s and gone 1 s typed %d times" % keys[0][1])
        # The last one gone, the page stops looking.
        self.js("testPads.disconnect(arguments[0])", second)
        time.sleep(0.2)
        stopped = self.timers()
        time.sleep(1)
        self.assertEqual(self.timers(), stopped, "timers went on after the last gamepad went")
        self.assertEqual(b.console_errors(), [])


if __name__ == "__main__":
    unittest.main()
