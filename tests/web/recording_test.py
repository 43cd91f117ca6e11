"""Recordings in the page: a game played in the page and saved replays
headless to the page's score bytes and last screen; a recording the window
made replays in the page to fourfall-headless's last screen; a bad one is a
one-line message and no replay."""
import base64
import os
import subprocess
import time
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()
HERE = os.path.dirname(os.path.abspath(__file__))
# The window's session (fourfall --record under Xvfb, 2000-01-01 12:00): a
# level-9 game of three drops, a name, the hall of fame, closed by SIGTERM.
WINDOW_GAME = os.path.join(HERE, "window_game.rec")
TABLE = "/fourfall/fourfall.hsc"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def replay_headless(recording, work):
    """fourfall-headless --replay: exit code, stderr, last screen (RGB), table bytes."""
    shot, table = os.path.join(work, "last.png"), os.path.join(work, "table.hsc")
    for f in (shot, table):
        if os.path.exists(f):
            os.remove(f)
    run = subprocess.run([HEADLESS, "--replay", recording, "--shot", shot, "--table-out", table,
                          "--check-times"], cwd=work, capture_output=True, text=True, timeout=300)
    screen = web_lib.png_rgb(shot) if os.path.exists(shot) else None
    data = read(table) if os.path.exists(table) else None
    return run.returncode, run.stderr, screen, data


class RecordingTest(web_lib.PageTestCase):
    site = SITE
    work_prefix = "fourfall-rec-test-"
    downloads = True

    # --- helpers ------------------------------------------------------------

    def save(self, before=None):
        """Presses Save recording; the downloaded recording's bytes, once they
        differ from before."""
        b = self.browser
        b.driver.find_element("id", "save-recording").click()
        end = time.time() + 20
        while time.time() < end:
            for name in os.listdir(self.downloads):
                path = os.path.join(self.downloads, name)
                if not name.endswith(".rec"):
                    continue  # a download still under way
                data = read(path)
                if data.endswith(b"\n") and data != before:
                    self.assertRegex(name, r"^fourfall-\d{8}-\d{6}\.rec$")
                    return data, path
            time.sleep(0.1)
        raise AssertionError("Save recording downloaded nothing: %s" % os.listdir(self.downloads))

    def note(self):
        return self.browser.driver.execute_script(
            "return document.getElementById('recording-note').textContent")

    def replay_mark_shown(self):
        return self.browser.driver.execute_script(
            "const m = document.getElementById('replay-mark'); return !!m && !m.hidden")

    def open_file(self, path):
        self.browser.driver.find_element("id", "recording-file").send_keys(path)

    def headless_refusal(self, path):
        """fourfall-headless's one line for a bad recording, without its name."""
        run = subprocess.run([HEADLESS, "--replay", os.path.basename(path)], cwd=self.work,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 64, run.stderr)
        return run.stderr.strip().replace("fourfall-headless: ", "", 1)

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def fresh_page(self):
        """The page at the menu with an empty score table."""
        b = self.browser
        b.open(self.server)
        b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            if (FS.analyzePath(arguments[0]).exists) FS.unlink(arguments[0]);
            FS.syncfs(false, () => done());""", TABLE)
        b.open(self.server)  # the program starts anew and finds no table
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000"), 10, "the menu")
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    # --- tests --------------------------------------------------------------

    def test_a_page_game_saved_replays_headless_to_its_table_and_screen(self):
        b = self.browser
        self.fresh_page()
        # A level-9 game of a few drops, given up, a name in the table.
        b.keys("Enter 9 wait:400 Space wait:400 Space wait:400 Space wait:400 Esc wait:300 x")
        time.sleep(2)
        b.keys("W e b Enter")
        b.wait_for("return FS.analyzePath(arguments[0]).exists", 20, "no score table in the page",
                   TABLE)
        time.sleep(1)
        table = self.browser.page_file(TABLE)
        self.assertTrue(table)
        recording, path = self.save()
        shown = b.canvas()
        self.assertTrue(recording.startswith(b"fourfall recording 1\n"))
        self.assertIn(b"\ntable none\n", recording)
        self.assertRegex(recording.decode().splitlines()[-1], r"^close \d+\.\d{6}$")
        for key in (b" Enter\n", b" 9\n", b" Space\n", b" Esc\n", b" W\n", b" e\n"):
            self.assertIn(key, recording)

        code, err, screen, replayed = replay_headless(path, self.work)
        self.assertEqual((code, err), (0, ""), "every key met at its time, the close reached")
        self.assertEqual(replayed, table, "the headless replay's table differs from the page's")
        self.assertEqual(screen, shown, web_lib.describe_difference(screen or b"", shown))

        # The session goes on after a save: the next save holds the keys since.
        b.keys("Esc")
        menu = web_lib.headless_shot(HEADLESS, "wait:3000")
        b.wait_for_canvas(menu, 10, "the menu after the hall of fame")
        second, path = self.save(before=recording)
        self.assertTrue(second.startswith(recording[:recording.rindex(b"close ")]))
        code, err, screen, replayed = replay_headless(path, self.work)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(replayed, table)
        self.assertEqual(screen, b.canvas(), "the second save's replay ends on the menu")
        self.assertEqual(b.console_errors(), [])

    def test_a_save_in_a_running_game_replays_to_the_screen_shown_then(self):
        b = self.browser
        self.fresh_page()
        # The canvas as the page hands the recording out, after the program
        # showed the screen its replay ends on.
        b.driver.execute_script("""
            const recordings = Fourfall.recordings, download = recordings.download;
            recordings.download = bytes => {
                window.fourfallSaved = document.getElementById('picture').getContext('2d')
                    .getImageData(0, 0, 640, 480).data.slice();
                download(bytes);
            };""")
        b.keys("Enter 9 wait:400 Space wait:300 Left Left Space wait:300 Right wait:150")
        data, path = self.save()  # while a piece falls: the program idles until its next step
        shown = base64.b64decode(b.driver.execute_script("""
            const a = window.fourfallSaved;
            let s = '';
            for (let i = 0; i < a.length; i += 4) s += String.fromCharCode(a[i], a[i + 1], a[i + 2]);
            return btoa(s);"""))
        code, err, screen, _ = replay_headless(path, self.work)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(screen, shown, web_lib.describe_difference(screen or b"", shown))
        # The game goes on: the piece keeps falling.
        time.sleep(1)
        self.assertNotEqual(b.canvas(), shown, "the game stood still after the save")

    def test_keys_type_what_the_window_types(self):
        b = self.browser
        self.fresh_page()
        # At the menu, which takes none of them: each as the recording names
        # its keystroke. Headless Chromium has Num Lock off: the keypad's 7 is
        # Home, as in the window; its Enter is Enter. F12 is the browser's.
        b.keys("Tab F1 F12 Left Up PgDn Ins Del KP7 KP0 a Z 5 - + Backspace", pause=0.05)
        recording, _ = self.save()
        keys = [line.split()[2] for line in recording.decode().splitlines()
                if line.startswith("key ")]
        self.assertEqual(keys, ["Tab", "F1", "Left", "Up", "PgDn", "Ins", "Del", "Home",
                                "Ins", "a", "Z", "5", "-", "+", "Backspace"])
        self.assertNotIn("F12", keys)

    def test_a_window_recording_replays_in_the_page(self):
        b = self.browser
        self.fresh_page()
        b.keys("Enter 9 wait:300 Space wait:300 Esc wait:300 x wait:1500 P l a y e r Enter")
        # The table's file stands empty from the name entry until the save.
        player = None
        end = time.time() + 20
        while not player and time.time() < end:
            player = self.browser.page_file(TABLE)
            time.sleep(0.1)
        self.assertTrue(player, "the player's own game left no table")
        # The table is in IndexedDB once the save's turn at the store is over.
        b.wait_for("return !Fourfall.storage.holding()", 20, "the save's turn did not end")

        whole = read(WINDOW_GAME)
        cut = whole[:whole.rindex(b"close ")]  # ends waiting for a key in the hall of fame
        # The same keys on a table of one record, and on one the game leaves alone.
        record = b"03" + b"Old".hex().encode() + b"00" * 17 + b"fa00083230323631323232"
        with_table = whole.replace(b"\ntable none\n", b"\ntable 32\n" + record + b"\n")
        unusable = whole.replace(b"\ntable none\n", b"\ntable unusable\n")
        # Near the reader's 8 MiB, past what sessionStorage holds one byte a
        # character, with bytes of every value in its comments.
        first, rest = whole.split(b"\n", 1)
        comment = b"# " + bytes(range(256)).replace(b"\n", b"") + b"\n"
        large = first + b"\n" + comment * ((8 << 20) // len(comment) - 1) + rest
        self.assertLess(len(large), 8 << 20)
        for name, data, want_code in (("window.rec", whole, 0), ("window-cut.rec", cut, 125),
                                      ("window-table.rec", with_table, 0),
                                      ("window-unusable.rec", unusable, 0),
                                      ("window-large.rec", large, 0)):
            with self.subTest(name):
                path = self.write(name, data)
                code, err, want, _ = replay_headless(path, self.work)
                self.assertEqual((code, err), (want_code, ""))
                b.driver.execute_script("window.fourfallBeforeReplay = true")
                opened = time.monotonic()
                self.open_file(path)
                # The page starts anew for the replay and marks it.
                b.wait_for("return !window.fourfallBeforeReplay && window.Module && "
                           "Module.calledRun", 20, "the page did not start anew")
                b.wait_for("const m = document.getElementById('replay-mark');"
                           "return m && !m.hidden", 10, "no REPLAY mark")
                self.assertTrue(b.driver.execute_script(
                    "return document.getElementById('save-recording').disabled"))
                b.wait_for("return document.getElementById('recording-note').textContent"
                           " === 'The replay has ended.'", 40, "the replay did not end")
                # At its pace: from its first key to its end the virtual clock
                # never runs ahead of the wall clock (before the picture opens it
                # is not held to it, in the window either).
                times = [float(line.split()[1]) for line in data.decode("latin-1").splitlines()
                         if line.startswith(("key ", "close "))]
                self.assertGreater(time.monotonic() - opened, times[-1] - times[0] - 0.1)
                self.assertEqual(b.canvas(), want,
                                 web_lib.describe_difference(b.canvas(), want))
                self.assertTrue(b.driver.execute_script(
                    "return !document.getElementById('play').hidden"))
                # The player's keys are left out (those that are no replay
                # control); the player's table stays as it was.
                b.keys("x wait:300 Enter wait:500")
                self.assertEqual(b.canvas(), want, "a key changed the replay's screen")
                self.assertEqual(self.browser.page_file(TABLE), player)
                self.assertTrue(self.replay_mark_shown())
        # Play starts a game of the player's own, on the player's table.
        b.driver.find_element("id", "play").click()
        b.wait_for("return window.Module && Module.calledRun && "
                   "document.getElementById('replay-mark').hidden", 20, "Play did not start anew")
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000"), 10, "the menu")
        self.assertEqual(self.browser.page_file(TABLE), player)
        self.assertEqual(b.console_errors(), [])

    def test_a_bad_recording_is_a_message_and_no_replay(self):
        b = self.browser
        self.fresh_page()
        good = read(WINDOW_GAME)
        lines = good.split(b"\n")
        cases = (
            ("not-a-recording.txt", b"hello\n"),
            ("unknown-key.rec", b"\n".join(lines[:5] + [b"key 6.000000 Return", b""])),
            ("time-back.rec", b"\n".join(lines[:6] + [b"key 1.000000 Enter", b""])),
            ("cut.rec", good[:-3]),
            ("escapes.rec", b"\x1b]0;title\x07\x1b[2J\n"),
            ("too-large.rec", good + b"#" * (8 << 20) + b"\n"),
        )
        menu = web_lib.headless_shot(HEADLESS, "wait:3000")
        b.driver.execute_script("window.fourfallBeforeReplay = true")
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name, data)
                # The headless runner's line, with the file's name as the page knows it.
                want = self.headless_refusal(path)
                b.driver.execute_script(
                    "document.getElementById('recording-note').textContent = ''")
                self.open_file(path)
                b.wait_for("return document.getElementById('recording-note').textContent", 10,
                           "no message")
                self.assertEqual(self.note(), want)
                self.assertNotIn("\n", self.note())
        # No replay: the same page, the game where it was, keys still its own.
        self.assertTrue(b.driver.execute_script("return window.fourfallBeforeReplay === true"))
        self.assertFalse(self.replay_mark_shown())
        self.assertEqual(b.canvas(), menu)
        b.keys("i")
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000 i wait:500"), 10,
                          "the help page")
        self.assertEqual(b.console_errors(), [])

    def test_a_recording_dropped_on_the_page_is_judged_as_one_opened(self):
        b = self.browser
        self.fresh_page()
        b.driver.execute_script("window.fourfallBeforeReplay = true")
        # A drop as the browser gives it, with a file in its data.
        drop = """
            const data = new DataTransfer();
            data.items.add(new File([arguments[0]], arguments[1]));
            document.getElementById('view').dispatchEvent(
                new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));"""
        bad = "fourfall recording 2\n"
        want = self.headless_refusal(self.write("dropped.rec", bad.encode()))
        b.driver.execute_script(drop, bad, "dropped.rec")
        b.wait_for("return document.getElementById('recording-note').textContent", 10,
                   "no message")
        self.assertEqual(self.note(), want)
        self.assertTrue(b.driver.execute_script("return window.fourfallBeforeReplay === true"))
        b.driver.execute_script(drop, read(WINDOW_GAME).decode(), "window.rec")
        b.wait_for("return !window.fourfallBeforeReplay && window.Module && Module.calledRun",
                   20, "the page did not start anew")
        b.wait_for("return document.getElementById('recording-note').textContent"
                   " === 'The replay has ended.'", 40, "the replay did not end")
        self.assertTrue(self.replay_mark_shown())


if __name__ == "__main__":
    unittest.main()
