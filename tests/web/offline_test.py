"""The site as a web app: its manifest and icons, its service worker, the page
played again with its server stopped, and the plain messages of a browser
without WebAssembly and of a program that did not load."""
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import urllib.parse

import web_lib

SITE, HEADLESS = web_lib.arguments()
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WORKER_SOURCE = os.path.join(SOURCE, "platform", "web", "service_worker.js")
WORKER_SCRIPT = os.path.join(SOURCE, "platform", "web", "write_service_worker.cmake")
OTHER_START = "2025-11-30 23:59:58.50"


def png_size(path):
    """(width, height) of a PNG file; AssertionError when it is none."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(path + " is not a PNG")
    return struct.unpack(">II", head[16:24])


def site_files(site):
    names = []
    for folder, _, files in os.walk(site):
        names += [os.path.relpath(os.path.join(folder, f), site) for f in files]
    return sorted(names)


def worker_site(site):
    """The version and the file list written into site/sw.js."""
    with open(os.path.join(site, "sw.js"), encoding="utf-8") as f:
        text = f.read()
    version = re.search(r'^const SITE_VERSION = "([0-9a-f]+)";$', text, re.M)
    files = re.search(r"^const SITE_FILES = (\[.*?\]);$", text, re.M | re.S)
    if not version or not files:
        raise AssertionError("sw.js names no SITE_VERSION or SITE_FILES")
    return version.group(1), json.loads(files.group(1))


def write_worker(site):
    subprocess.run(["cmake", "-DSITE=" + site, "-DSOURCE=" + WORKER_SOURCE, "-P", WORKER_SCRIPT],
                   check=True, capture_output=True)
    return worker_site(site)[0]


def copy_site():
    work = tempfile.mkdtemp(prefix="fourfall-site-")
    site = os.path.join(work, "site")
    shutil.copytree(SITE, site)
    return work, site


class HeadLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.meta = {}, {}

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "link":
            self.links[a.get("rel")] = a
        elif tag == "meta" and "name" in a:
            self.meta[a["name"]] = a.get("content")


def requested_urls(browser):
    """The URLs the page asked for since the last call (the performance log)."""
    urls = []
    for entry in browser.driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def foreign(urls):
    """The URLs among urls that go to any host but 127.0.0.1."""
    out = []
    for url in urls:
        parts = urllib.parse.urlsplit(url)
        if parts.scheme in ("data", "blob", "chrome", "about", "file"):
            continue
        if parts.hostname != "127.0.0.1":
            out.append(url)
    return out


def wait_until_controlled(browser):
    """Waits until the page's service worker is active and controls it."""
    browser.driver.set_script_timeout(20)
    active = browser.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        if (!('serviceWorker' in navigator)) { done(false); return; }
        navigator.serviceWorker.ready.then(r => done(!!r.active), () => done(false));""")
    if not active:
        raise AssertionError("no active service worker")
    browser.wait_for("return !!navigator.serviceWorker.controller", 10,
                     "the service worker does not control the page")


def cached(browser):
    """{cache name: sorted file names relative to the site} of the page's origin."""
    return browser.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        (async () => {
          const out = {};
          const base = new URL('.', location.href).href;
          for (const name of await caches.keys()) {
            const keys = await (await caches.open(name)).keys();
            out[name] = keys.map(r => r.url.slice(base.length)).sort();
          }
          return out;
        })().then(done, e => done(String(e)));""")


class SiteTest(unittest.TestCase):
    """What the build writes into the site folder."""

    def test_the_page_links_the_manifest_and_icons_that_are_there(self):
        parser = HeadLinks()
        with open(os.path.join(SITE, "index.html"), encoding="utf-8") as f:
            parser.feed(f.read())
        self.assertEqual(parser.meta.get("theme-color"), "#000000")
        for rel in ("manifest", "icon", "apple-touch-icon"):
            self.assertIn(rel, parser.links, "index.html links no " + rel)
        icon = parser.links["icon"]
        self.assertEqual(png_size(os.path.join(SITE, icon["href"])),
                         tuple(int(n) for n in icon["sizes"].split("x")))
        self.assertGreaterEqual(
            png_size(os.path.join(SITE, parser.links["apple-touch-icon"]["href"]))[0], 180)

        with open(os.path.join(SITE, parser.links["manifest"]["href"]), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertEqual(manifest["name"], "Fourfall")
        self.assertEqual(manifest["start_url"], "./index.html")
        self.assertIn(manifest["display"], ("standalone", "fullscreen"))
        self.assertEqual(manifest["orientation"], "any")
        self.assertEqual(manifest["background_color"], "#000000")
        self.assertEqual(manifest["theme_color"], "#000000")
        sizes = set()
        for entry in manifest["icons"]:
            self.assertEqual(entry["type"], "image/png")
            w, h = (int(n) for n in entry["sizes"].split("x"))
            self.assertEqual(png_size(os.path.join(SITE, entry["src"])), (w, h), entry["src"])
            sizes.add(w)
        self.assertLessEqual({192, 512}, sizes)

    def test_the_maskable_icons_are_opaque_with_the_piece_in_the_safe_zone(self):
        with open(os.path.join(SITE, "manifest.webmanifest"), encoding="utf-8") as f:
            icons = json.load(f)["icons"]
        maskable = [e for e in icons if "maskable" in e.get("purpose", "").split()]
        self.assertEqual({int(e["sizes"].split("x")[0]) for e in maskable}, {192, 512})
        for entry in maskable:
            with self.subTest(entry["src"]):
                size = int(entry["sizes"].split("x")[0])
                rgba = subprocess.run(["convert", os.path.join(SITE, entry["src"]), "-depth", "8",
                                       "rgba:-"], check=True, capture_output=True).stdout
                self.assertEqual(len(rgba), size * size * 4)
                self.assertEqual(set(rgba[3::4]), {255}, "not opaque")
                # Every pixel of the piece lies within the circle of 40 % of the
                # size about the centre, which every launcher's shape keeps.
                lit = [i // 4 for i in range(0, len(rgba), 4) if any(rgba[i:i + 3])]
                self.assertTrue(lit, "no piece")
                reach = max(((p % size + 0.5 - size / 2) ** 2 +
                             (p // size + 0.5 - size / 2) ** 2) ** 0.5 for p in lit)
                self.assertLessEqual(reach, 0.4 * size)
                self.assertGreater(reach, 0.25 * size, "the piece is needlessly small")
        # The transparent ones stay for the places that show an icon as it is.
        self.assertTrue([e for e in icons if e.get("purpose", "any") == "any"])

    def test_the_service_worker_names_every_file_of_the_site(self):
        version, files = worker_site(SITE)
        self.assertEqual(len(version), 16)
        self.assertEqual(sorted(files), [n for n in site_files(SITE) if n != "sw.js"])

    def test_the_version_changes_with_any_file_and_only_then(self):
        work, site = copy_site()
        wasm, css, icon = (os.path.join(site, n) for n in ("index.wasm", "page.css", "icon-32.png"))

        def flip_last_byte(path):
            with open(path, "r+b") as f:
                f.seek(-1, os.SEEK_END)
                last = f.read(1)[0]
                f.seek(-1, os.SEEK_END)
                f.write(bytes([last ^ 1]))

        def append(path, text):
            with open(path, "a", encoding="utf-8") as f:
                f.write(text)

        def cut(path, n):
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) - n)

        # Each change and what puts it back.
        cases = [
            ("a byte of the wasm", lambda: flip_last_byte(wasm), lambda: flip_last_byte(wasm)),
            ("a line of the style", lambda: append(css, "\n"), lambda: cut(css, 1)),
            ("a file renamed", lambda: os.rename(icon, icon + ".png"),
             lambda: os.rename(icon + ".png", icon)),
            ("a file added", lambda: append(os.path.join(site, "more.js"), ""),
             lambda: os.remove(os.path.join(site, "more.js"))),
        ]
        try:
            version = worker_site(SITE)[0]
            self.assertEqual(write_worker(site), version, "the same files, another version")
            for what, change, undo in cases:
                change()
                self.assertNotEqual(write_worker(site), version, what)
                undo()
                self.assertEqual(write_worker(site), version, what + ", put back")
        finally:
            shutil.rmtree(work)


class OfflineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = web_lib.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.servers = []
        self.work = []
        self.browser.console_errors()  # what the tests before said

    def tearDown(self):
        self.browser.driver.get("about:blank")
        for server in self.servers:
            server.stop()
        for folder in self.work:
            shutil.rmtree(folder, ignore_errors=True)
        self.browser.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})

    def serve(self, site):
        server = web_lib.Server(site)
        self.servers.append(server)
        # A port used before may come again: its origin starts with no worker or cache.
        self.browser.driver.execute_cdp_cmd("Storage.clearDataForOrigin",
                                            {"origin": server.origin, "storageTypes": "all"})
        return server

    def test_once_loaded_the_page_plays_with_its_server_stopped(self):
        b = self.browser
        server = self.serve(SITE)
        b.open(server)
        wait_until_controlled(b)
        # Chromium's own word: the manifest parses, and the page can be installed.
        manifest = b.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest["errors"], [])
        self.assertEqual(manifest["manifest"]["name"], "Fourfall")
        self.assertEqual(
            b.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"], [])
        version, files = worker_site(SITE)
        self.assertEqual(cached(b), {"fourfall-" + version: sorted(files)})

        server.stop()
        # Only the service worker's cache is left to answer.
        b.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        menu = web_lib.headless_shot(HEADLESS, "wait:3000", start=OTHER_START)
        b.open(server, start=OTHER_START)
        b.wait_for_canvas(menu, 10, "the menu, offline")
        b.keys("i")
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000 i wait:500",
                                                start=OTHER_START), 10, "the help page, offline")
        # The site's folder is its page.
        b.driver.get(server.origin + "/?start=" + OTHER_START.replace(" ", "+"))
        b.wait_for("return !!(window.Module && Module.calledRun)", 20,
                   "the folder's address did not start the program offline")
        b.wait_for_canvas(menu, 10, "the menu at the folder's address, offline")
        self.assertEqual(b.console_errors(), [])
        self.assertEqual(foreign(requested_urls(b)), [])

    def test_a_changed_site_replaces_the_cached_one(self):
        work, site = copy_site()
        self.work.append(work)
        b = self.browser
        server = self.serve(site)
        b.open(server)
        wait_until_controlled(b)
        old = "fourfall-" + worker_site(site)[0]
        self.assertEqual(list(cached(b)), [old])

        with open(os.path.join(site, "page.css"), "a", encoding="utf-8") as f:
            f.write("/* another build */\n")
        new = "fourfall-" + write_worker(site)
        self.assertNotEqual(new, old)
        b.open(server)
        b.wait_for("""
            return caches.keys().then(k => k.length === 1 && k[0] === arguments[0])""", 20,
                   "the new build's cache did not replace " + old, new)
        css = b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            caches.open(arguments[0]).then(c => c.match('page.css'))
                .then(r => r.text()).then(done, e => done(String(e)));""", new)
        self.assertIn("another build", css)
        self.assertEqual(b.console_errors(), [])

    def test_a_program_that_does_not_load_is_a_plain_message(self):
        def truncate(path):
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) // 2)

        not_loaded = "Fourfall could not load its program. Reload the page to try again."
        # What breaks, how, whether the page is opened as a file, the message.
        cases = [
            ("index.wasm", os.remove, False, not_loaded),
            ("index.js", os.remove, False, not_loaded),
            ("index.wasm", truncate, False, not_loaded),
            ("index.html", lambda path: None, True,
             "Fourfall plays from a web server: serve this folder (python3 -m http.server) "
             "and open its address."),
        ]
        for name, breaks, as_file, message in cases:
            with self.subTest(name=name, breaks=breaks.__name__, as_file=as_file):
                work, site = copy_site()
                self.work.append(work)
                b = self.browser
                b.driver.get("about:blank")
                b.console_errors()
                server = self.serve(site)
                breaks(os.path.join(site, name))
                os.remove(os.path.join(site, "sw.js"))  # no worker to keep the broken site
                b.driver.get(("file://" + site if as_file else server.origin) + "/index.html")
                b.wait_for("return document.getElementById('message').textContent", 10,
                           "no message")
                self.assertEqual(b.message(), message)
                self.assertFalse(b.driver.execute_script(
                    "return document.getElementById('view').offsetWidth"))
                self.assertFalse(b.driver.execute_script("return !!Module.calledRun"))
                errors = b.console_errors()
                self.assertEqual([e for e in errors if "Uncaught" in e], [])


class NoWebAssemblyTest(unittest.TestCase):
    def test_a_browser_without_webassembly_gets_a_plain_message(self):
        server = web_lib.Server(SITE)
        try:
            browser = web_lib.Browser(extra_args=["--js-flags=--jitless"])
        except Exception:
            server.stop()
            raise
        try:
            b = browser
            requested_urls(b)
            b.driver.get(server.origin + "/index.html?start=" + web_lib.START.replace(" ", "%20"))
            self.assertEqual(b.driver.execute_script("return typeof WebAssembly"), "undefined",
                             "this browser has WebAssembly")
            b.wait_for("return document.getElementById('message').textContent", 10, "no message")
            self.assertEqual(b.message(), "Fourfall needs a browser with WebAssembly.")
            b.wait_for("return document.readyState === 'complete'", 10, "the page did not load")
            self.assertFalse(b.driver.execute_script(
                "return document.getElementById('view').offsetWidth"))
            self.assertFalse(b.driver.execute_script("return !!Module.calledRun"))
            self.assertFalse(b.driver.execute_script(
                "return 'serviceWorker' in navigator && !!navigator.serviceWorker.controller"))
            self.assertEqual(b.console_errors(), [])
            program = [u for u in requested_urls(b)
                       if urllib.parse.urlsplit(u).path in ("/index.js", "/index.wasm", "/sw.js")]
            self.assertEqual(program, [])
        finally:
            browser.quit()
            server.stop()


class NoServiceWorkerTest(unittest.TestCase):
    def test_over_plain_http_to_a_named_host_the_page_plays_without_a_worker(self):
        server = web_lib.Server(SITE)
        try:
            # A name for 127.0.0.1 that is no secure context: no service workers there.
            browser = web_lib.Browser(extra_args=[
                "--host-resolver-rules=MAP fourfall.test 127.0.0.1 , MAP * ~NOTFOUND , "
                "EXCLUDE 127.0.0.1"])
        except Exception:
            server.stop()
            raise
        try:
            b = browser
            b.driver.get("http://fourfall.test:%d/index.html?start=%s"
                         % (server.port, web_lib.START.replace(" ", "%20")))
            b.wait_for("return !!(window.Module && Module.calledRun)", 20,
                       "the program did not start")
            self.assertFalse(b.driver.execute_script("return window.isSecureContext"))
            self.assertFalse(b.driver.execute_script("return 'serviceWorker' in navigator"))
            b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000"), 10, "the menu")
            self.assertEqual(b.console_errors(), [])
        finally:
            browser.quit()
            server.stop()


if __name__ == "__main__":
    unittest.main()
