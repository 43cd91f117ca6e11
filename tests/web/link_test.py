"""Replay links: a link made in the page replays in a new tab, in the window
and headless to the same table bytes and last screen; leaving its replay drops
it; a damaged or cut link is refused in the same one line by the page and by
fourfall-headless, with nothing written; a recording too large for a link is
offered as a file."""
import base64
import os
import random
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import web_lib

SITE, HEADLESS = web_lib.arguments()
if len(sys.argv) < 2:
    sys.exit("usage: link_test.py SITE FOURFALL_HEADLESS FOURFALL [unittest options]")
WINDOW = os.path.abspath(sys.argv.pop(1))
HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW_GAME = os.path.join(HERE, "window_game.rec")
TABLE = "/fourfall/fourfall.hsc"
REPLAY_TABLE = "/fourfall-replay/fourfall.hsc"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class LinkTest(web_lib.PageTestCase):
    site = SITE
    work_prefix = "fourfall-link-test-"
    downloads = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": cls.server.origin,
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

    # --- helpers ------------------------------------------------------------

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def note(self):
        return self.js("return document.getElementById('recording-note').textContent")

    def replay_mark_shown(self):
        return self.js("return !document.getElementById('replay-mark').hidden")

    def headless(self, link, *extra):
        """fourfall-headless --replay LINK in a folder of its own: exit code,
        stderr, last screen or None, table or None, what else it left there."""
        run_dir = tempfile.mkdtemp(dir=self.work)
        shot, table = os.path.join(run_dir, "last.png"), os.path.join(run_dir, "table.hsc")
        run = subprocess.run([HEADLESS, "--replay", link, "--shot", shot, "--table-out", table]
                             + list(extra), cwd=run_dir, capture_output=True, text=True,
                             timeout=300)
        screen = web_lib.png_rgb(shot) if os.path.exists(shot) else None
        data = read(table) if os.path.exists(table) else None
        left = sorted(set(os.listdir(run_dir)) - {"last.png", "table.hsc"})
        return run.returncode, run.stderr, screen, data, left

    def open_link(self, url):
        b = self.browser
        b.driver.get("about:blank")
        b.driver.get(url)
        b.wait_for("return !!(window.Module && Module.calledRun)", 20, "the program did not start")

    def share(self):
        """Presses Share replay; the link shown."""
        self.js("document.getElementById('share-link').value = ''")
        self.browser.driver.find_element("id", "share-replay").click()
        return self.browser.wait_for(
            "const box = document.getElementById('share-link');"
            "return !box.hidden && box.value", 20, "no link shown")

    # --- tests --------------------------------------------------------------

    def test_a_link_made_in_the_page_replays_in_a_tab_the_window_and_headless(self):
        b = self.browser
        page = self.server.origin + "/index.html?start=" + web_lib.START.replace(" ", "%20")
        b.open(self.server)
        b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            if (FS.analyzePath(arguments[0]).exists) FS.unlink(arguments[0]);
            FS.syncfs(false, () => done());""", TABLE)
        b.open(self.server)
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000"), 10, "the menu")
        # A level-9 game of a few drops, given up, a name in the table, and
        # the table shown long enough for the window to be looked at.
        b.keys("Enter 9 wait:400 Space wait:400 Space wait:400 Esc wait:300 x")
        time.sleep(2)
        b.keys("L i n k Enter")
        b.wait_for("return FS.analyzePath(arguments[0]).exists", 20, "no score table", TABLE)
        b.wait_for("return !Fourfall.storage.holding()", 20, "the save's turn did not end")
        time.sleep(4)
        table = b.page_file(TABLE)
        self.assertTrue(table)
        link = self.share()
        shown = b.canvas()
        self.assertTrue(link.startswith(page + "#replay="), link[:200])
        self.assertLessEqual(len(link), 64 << 10)
        self.assertRegex(link.split("#replay=", 1)[1], r"^[A-Za-z0-9_-]+$")
        self.assertEqual(self.note(), "The replay link is on the clipboard.")
        clipboard = b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            navigator.clipboard.readText().then(done, e => done('refused: ' + e));""")
        self.assertEqual(clipboard, link)

        code, err, screen, replayed, left = self.headless(link, "--check-times")
        self.assertEqual((code, err, left), (0, "", []))
        self.assertEqual(replayed, table, "the headless replay's table differs from the page's")
        self.assertEqual(screen, shown, web_lib.describe_difference(screen or b"", shown))

        # In a new tab: the replay at once, to the same table and last screen;
        # shared again, the same link.
        first = b.driver.current_window_handle
        b.driver.switch_to.new_window("tab")
        b.driver.get(link)
        b.wait_for("return !!(window.Module && Module.calledRun)", 20, "the tab did not start")
        self.assertTrue(self.replay_mark_shown())
        b.wait_for("return document.getElementById('recording-note').textContent"
                   " === 'The replay has ended.'", 60, "the replay did not end")
        self.assertEqual(b.canvas(), shown, web_lib.describe_difference(b.canvas(), shown))
        self.assertEqual(b.page_file(REPLAY_TABLE), table)
        self.assertEqual(self.share(), link)
        # Leaving the replay leaves its link: a reload starts the player's game.
        b.driver.find_element("id", "play").click()
        b.wait_for("return window.Module && Module.calledRun && "
                   "document.getElementById('replay-mark').hidden", 20, "Play did not start anew")
        self.assertEqual(self.js("return location.href"), page)
        b.driver.refresh()
        b.wait_for("return !!(window.Module && Module.calledRun)", 20, "no start after a reload")
        time.sleep(1)
        self.assertFalse(self.replay_mark_shown())
        self.assertEqual(b.page_file(TABLE), table, "the player's table changed")
        self.assertEqual(b.console_errors(), [])
        b.driver.close()
        b.driver.switch_to.window(first)

        # In the window, the link as its argument; a cut one refused.
        data = link.split("#replay=", 1)[1]
        cut = page + "#replay=" + data[:len(data) // 4 * 4 - 8]  # whole bytes, a stream cut short
        shot = os.path.join(self.work, "last.png")
        subprocess.run([HEADLESS, "--replay", link, "--shot", shot], cwd=self.work, check=True,
                       capture_output=True, timeout=300)
        files = []
        for name, text in (("link.txt", link), ("cut.txt", cut)):
            files.append(os.path.join(self.work, name))
            with open(files[-1], "w") as f:
                f.write(text)
        run = subprocess.run(["bash", os.path.join(HERE, "..", "window_link_test.sh"), WINDOW]
                             + files + [shot], capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr + run.stdout)

    def test_a_damaged_or_cut_link_is_refused_in_one_line_by_the_page_and_headless(self):
        b = self.browser
        page = self.server.origin + "/index.html?start=" + web_lib.START.replace(" ", "%20")
        b.open(self.server)
        good = self.share()
        data = good.split("#replay=", 1)[1]
        whole = len(data) // 4 * 4
        # The program's reader judges what a link carries.
        deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
        bad = deflater.compress(b"fourfall recording 1\nstart 2000-01-01 12:00:00.000000\n"
                                b"table none\nkey 1.000000 Return\n") + deflater.flush()
        cases = (
            ("a bad recording inside", base64.urlsafe_b64encode(bad).decode().rstrip("=")),
            ("cut in its deflate stream", data[:whole - 8]),
            ("cut inside a byte", data[:whole - 3]),
            ("cut to nothing", ""),
            ("a character outside base64url", data[:10] + "!" + data[11:]),
            ("padding", data + "=" * (4 - len(data) % 4)),
            ("not deflate", "____" + data[4:]),
            ("stray bits", "AB"),
        )
        menu = web_lib.headless_shot(HEADLESS, "wait:3000")
        for name, fragment in cases:
            with self.subTest(name):
                url = page + "#replay=" + fragment
                code, err, screen, table, left = self.headless(url)
                self.assertEqual(code, 64, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("fourfall-headless: replay link"), err)
                self.assertEqual((screen, table, left), (None, None, []), "it wrote something")
                self.open_link(url)
                # The page's line is the headless runner's; the player's game starts.
                b.wait_for("return document.getElementById('recording-note').textContent",
                           10, "no refusal")
                self.assertEqual(self.note(), err.strip().replace("fourfall-headless: ", "", 1))
                self.assertFalse(self.replay_mark_shown())
                self.assertEqual(self.js("return location.hash"), "")
                b.wait_for_canvas(menu, 10, "the player's menu")
        self.assertEqual(b.console_errors(), [])

    def test_a_recording_too_large_for_a_link_is_offered_as_a_file(self):
        b = self.browser
        b.open(self.server)
        # Comments of random letters, which deflate cannot shrink below 64 KiB.
        rng = random.Random(23)
        first, rest = read(WINDOW_GAME).split(b"\n", 1)
        noise = b"".join(b"# " + bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz0123456789")
                                       for _ in range(78)) + b"\n" for _ in range(1200))
        large = first + b"\n" + noise + rest
        path = os.path.join(self.work, "large.rec")
        with open(path, "wb") as f:
            f.write(large)
        b.driver.find_element("id", "recording-file").send_keys(path)
        b.wait_for("return window.Module && Module.calledRun && "
                   "!document.getElementById('replay-mark').hidden", 20, "no replay")
        b.driver.find_element("id", "share-replay").click()
        b.wait_for("return !document.getElementById('share-file').hidden", 20, "no file offered")
        self.assertRegex(self.note(), r"^Its link would hold \d+ bytes, past the 65536 a link may")
        self.assertTrue(self.js("return document.getElementById('share-link').hidden"))
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        b.driver.find_element("id", "share-file").click()
        end = time.time() + 20
        saved = None
        while saved is None and time.time() < end:
            for name in os.listdir(self.downloads):
                if name.endswith(".rec") and read(os.path.join(self.downloads, name)) == large:
                    saved = name
            time.sleep(0.1)
        self.assertIsNotNone(saved, "the file offered is not the recording replayed")


if __name__ == "__main__":
    unittest.main()
