"""The score table in the browser's store: it survives a reload and a browser
restart, two tabs that both save keep both records, and a browser that
refuses the store still plays to a table and says so beside the picture."""
import base64
import json
import os
import shutil
import tempfile
import time
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()

# From the menu: a game at level 1, one drop, Esc ends it, a key leaves the
# final score, then the name and Enter, and the table's screen.
GAME = "Enter wait:500 Space wait:1500 Esc wait:1000 x wait:2000 {name} wait:100 Enter wait:900"

# The table file's bytes as IndexedDB holds them (base64), or None.
READ_STORE = """
const done = arguments[arguments.length - 1];
const request = indexedDB.open("/fourfall");
request.onerror = () => done("error: " + request.error);
request.onsuccess = () => {
  const db = request.result;
  if (!db.objectStoreNames.contains("FILE_DATA")) { db.close(); return done(null); }
  const get = db.transaction("FILE_DATA").objectStore("FILE_DATA").get("/fourfall/fourfall.hsc");
  get.onsuccess = () => {
    db.close();
    const entry = get.result;
    if (!entry) return done(null);
    let s = "";
    for (const b of entry.contents) s += String.fromCharCode(b);
    done(btoa(s));
  };
  get.onerror = () => { db.close(); done("error: " + get.error); };
};
"""


def records(table):
    """The names and points of a table file's 32-byte records."""
    out = []
    for i in range(0, len(table) - len(table) % 32, 32):
        r = table[i:i + 32]
        out.append((r[1:1 + min(r[0], 20)].decode("latin-1"), int.from_bytes(r[21:23], "little")))
    return out


def stored_table(browser):
    value = browser.driver.execute_async_script(READ_STORE)
    if value is not None and value.startswith("error"):
        raise AssertionError("IndexedDB could not be read: " + value)
    return None if value is None else base64.b64decode(value)


def wait_until(fn, seconds, what):
    end = time.time() + seconds
    while not fn():
        if time.time() > end:
            raise AssertionError("%s (after %g s)" % (what, seconds))
        time.sleep(0.1)


def wait_for_stored(browser, names, seconds=10):
    """Waits until the stored table holds a record of each name; the table."""
    def holds():
        table = stored_table(browser)
        return table is not None and set(names) <= {n for n, _ in records(table)}
    wait_until(holds, seconds, "the stored table lacks one of " + ", ".join(names))
    return stored_table(browser)


def table_screen(table):
    """fourfall-headless's hall of fame from the menu (L) over this table."""
    with tempfile.TemporaryDirectory() as data:
        with open(os.path.join(data, "fourfall.hsc"), "wb") as f:
            f.write(table)
        return web_lib.headless_shot(HEADLESS, "wait:3000 L wait:500", data_dir=data)


class StoreBrowser(web_lib.Browser):
    """A browser whose profile folder is given and outlives it, so that a
    second browser on the same folder is the first one restarted."""

    def __init__(self, profile, **kwargs):
        # Chromium takes the last --user-data-dir it is given.
        super().__init__(extra_args=["--user-data-dir=" + profile], **kwargs)


def at_menu(browser, menu):
    """Waits for the menu, undimmed: a key first, which goes on if the page
    paused when another window took the focus and is nothing to the menu."""
    browser.keys("x")
    browser.wait_for_canvas(menu, 10, "the menu")


class StorageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.menu = web_lib.headless_shot(HEADLESS, "wait:3000")

    def setUp(self):
        self.server = web_lib.Server(SITE)
        self.profiles = []
        self.browsers = []

    def tearDown(self):
        for b in self.browsers:
            b.quit()
        self.server.stop()
        for p in self.profiles:
            shutil.rmtree(p, ignore_errors=True)

    def profile(self, preferences=None):
        path = tempfile.mkdtemp(prefix="fourfall-profile-")
        self.profiles.append(path)
        if preferences is not None:
            os.makedirs(os.path.join(path, "Default"))
            with open(os.path.join(path, "Default", "Preferences"), "w") as f:
                json.dump(preferences, f)
        return path

    def browser(self, profile, size=(800, 600)):
        b = StoreBrowser(profile, size=size)
        self.browsers.append(b)
        return b

    def end(self, b):
        b.quit()
        self.browsers.remove(b)

    def test_the_table_survives_a_reload_and_a_restart(self):
        profile = self.profile()
        b = self.browser(profile)
        b.open(self.server)
        at_menu(b, self.menu)
        b.keys(GAME.format(name="A n n"))
        table = wait_for_stored(b, ["Ann"])
        self.assertEqual(len(table), 32)
        self.assertEqual(table[24:32], b"2024 3 5")
        screen = table_screen(table)

        b.open(self.server)
        at_menu(b, self.menu)
        b.keys("L")
        b.wait_for_canvas(screen, 10, "the table after a reload")

        self.end(b)
        b = self.browser(profile)
        b.open(self.server)
        at_menu(b, self.menu)
        b.keys("L")
        b.wait_for_canvas(screen, 10, "the table after the browser's restart")
        self.assertEqual(stored_table(b), table)
        self.assertEqual(b.console_errors(), [])

    def test_two_tabs_that_both_save_keep_both_records(self):
        b = self.browser(self.profile())
        d = b.driver
        # Both tabs read the (empty) store before either saves.
        b.open(self.server)
        first = d.current_window_handle
        d.switch_to.new_window("window")
        b.open(self.server)
        second = d.current_window_handle

        d.switch_to.window(first)
        at_menu(b, self.menu)
        b.keys(GAME.format(name="A n n"))
        wait_for_stored(b, ["Ann"])

        # While the first tab holds the store's lock, the second one's save
        # waits for it: the table stays as the first tab left it.
        d.execute_script("""
            window.letGo = null;
            navigator.locks.request("fourfall-scores",
                () => new Promise(done => { window.letGo = done; }));""")
        b.wait_for("return !!window.letGo", 5, "the test could not take the lock")
        d.switch_to.window(second)
        at_menu(b, self.menu)
        b.keys(GAME.format(name="B o b") + " wait:1500")
        self.assertEqual([n for n, _ in records(stored_table(b))], ["Ann"])
        d.switch_to.window(first)
        d.execute_script("window.letGo()")
        d.switch_to.window(second)
        table = wait_for_stored(b, ["Ann", "Bob"])
        self.assertEqual(sorted(n for n, _ in records(table)), ["Ann", "Bob"])
        self.assertEqual(len(table), 64)

        # The first tab, which saved before the second, shows both after a reload.
        d.switch_to.window(first)
        b.open(self.server)
        at_menu(b, self.menu)
        b.keys("L")
        b.wait_for_canvas(table_screen(table), 10, "the table in the first tab")

    def test_a_refused_store_keeps_the_table_for_the_visit_and_says_so(self):
        # The store refused as a private window refuses it: by the browser
        # itself (every site's data blocked), by an open that throws, and by
        # a browser without IndexedDB.
        blocked = {"profile": {"default_content_setting_values": {"cookies": 2}}}
        scripts = {
            "the browser blocks site data": None,
            "indexedDB.open throws": "IDBFactory.prototype.open = function () {"
                                     " throw new DOMException('refused', 'InvalidStateError'); };",
            "there is no indexedDB": "Object.defineProperty(window, 'indexedDB',"
                                     " {value: undefined, configurable: true});",
        }
        # The game scores the same whichever piece comes, so the table it
        # ends on is the headless runner's.
        after_game = web_lib.headless_shot(HEADLESS, "wait:3000 " + GAME.format(name="A n n"))
        for what, script in scripts.items():
            with self.subTest(what):
                b = self.browser(self.profile(blocked if script is None else None))
                if script is not None:
                    b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                             {"source": script})
                b.open(self.server)
                b.wait_for("return !document.getElementById('storage-note').hidden", 10,
                           "no line about the refused store")
                note = b.driver.find_element("id", "storage-note")
                self.assertTrue(note.is_displayed())
                self.assertIn("kept for this visit only", note.text)
                # The line stands beside the picture, not over it.
                self.assertTrue(b.driver.execute_script("""
                    const picture = document.getElementById('stage').getBoundingClientRect();
                    const line = document.getElementById('storage-note').getBoundingClientRect();
                    return line.height > 0 && line.top >= picture.bottom;"""))
                at_menu(b, self.menu)
                b.keys(GAME.format(name="A n n"))
                b.wait_for_canvas(after_game, 10, "the table after the game")
                b.keys("x")
                at_menu(b, self.menu)
                b.keys("L")
                b.wait_for_canvas(after_game, 10, "the table of the visit")
                # The next visit has no table: L leaves the menu standing.
                b.keys("x")
                b.open(self.server)
                at_menu(b, self.menu)
                b.keys("L wait:500")
                self.assertEqual(b.canvas(), self.menu)
                self.end(b)


if __name__ == "__main__":
    unittest.main()
