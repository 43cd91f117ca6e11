#!/usr/bin/python3
"""The page's figures in headless Chromium on this machine: the renderer's
CPU at the menu and in keyless level-9 games, the first picture after
navigation, the site's sizes and the time from a key to the changed canvas.
Run by bench/web_bench.sh, which builds the site first.

  web_bench.py [--site DIR] [--span S] [--loads N] [--keys N] [--size WxH]
               [--only cpu,first,sizes,keys] [--verbose]

- CPU: the run times in ns (/proc/PID/task/*/schedstat) of the renderer
  processes of the browser's own profile (cmdline with --type=renderer and
  the profile's folder), by thread, with the GPU process, the audio service
  and every process of the profile beside them: over S seconds at the menu
  before any key, at the menu after one key (the page starts its audio at
  the first key), and over the falling part of keyless level-9 games (9,
  Enter, no key) until S seconds of it: a game falls until no picture came
  for a second (the final score waits for a key); one game per load. The
  page's drawings and setTimeout calls (the program's timed waits) are
  counted beside.
- First picture: performance.now() (from the navigation's start) at the
  first animation frame whose canvas holds two colours or more, over N
  loads with the HTTP cache and any service worker bypassed, and N with
  them.
- Sizes: each file of the site raw and gzip -9; the budget counts the wasm
  and every script.
- Key to canvas: the keydown's timeStamp to the first animation frame
  after the first drawing on the canvas that followed it, for N menu keys
  that change the picture (levels, block styles) and N game keys (7 and 9
  move the piece, 1 shows or hides the next piece) at level 1; the page's
  first key makes its audio context.
Each case has a browser of its own, so that no page before it counts.
The page is watched by a script added before its own (CDP
Page.addScriptToEvaluateOnNewDocument): it wraps the canvas's drawing calls
and listens to keys ahead of the page.
"""
import argparse
import collections
import gzip
import os
import random
import re
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import web_lib  # noqa: E402

FRAME_MS = 1000 / 60

# Added before the page's own scripts: counts the canvas's drawings, notes
# the first frame whose canvas holds two colours, and for each trusted key
# the first drawing after it and the frame that follows.
WATCH = r"""
(() => {
  const w = window.__bench = {draws: 0, lastDraw: 0, first: null, keys: 0, shown: [],
                                timers: 0};
  let pending = null, checking = false;
  function twoColours(canvas) {
    const a = new Uint32Array(canvas.getContext("2d").getImageData(0, 0, canvas.width,
                                                                 canvas.height).data.buffer);
    for (let i = 1; i < a.length; i++) if (a[i] !== a[0]) return true;
    return false;
  }
  function drawn(context) {
    const now = performance.now();
    w.draws++;
    w.lastDraw = now;
    if (w.first === null && !checking) {
      checking = true;
      requestAnimationFrame(() => {
        checking = false;
        const frame = performance.now();
        if (w.first === null && twoColours(context.canvas)) w.first = frame;
      });
    }
    if (pending) {
      const key = pending;
      pending = null;
      requestAnimationFrame(() => w.shown.push([key.key, key.t, now, performance.now()]));
    }
  }
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ["putImageData", "drawImage", "fillRect"]) {
    const call = proto[name];
    proto[name] = function (...args) {
      // While w.puts is a list, each putImageData as the canvases-alone page
      // repeats it: when, onto which canvas of what size, from an image of
      // what size, and the rectangle.
      if (w.puts && name === "putImageData") {
        const [image, ...rest] = args;
        const c = this.canvas;
        w.puts.push([performance.now(), c.id, c.width, c.height, image.width, image.height,
                     ...rest]);
      }
      const r = call.apply(this, args);
      drawn(this);
      return r;
    };
  }
  // The program's timed waits are setTimeout calls.
  const setTimer = window.setTimeout;
  window.setTimeout = function (...args) {
    w.timers++;
    return setTimer.apply(this, args);
  };
  window.addEventListener("keydown", e => {
    if (!e.isTrusted) return;
    w.keys++;
    pending = {key: e.key, t: e.timeStamp};
  }, true);
})();
"""


def die(msg):
    sys.exit("web_bench.py: " + msg)


# --- the browser's processes -------------------------------------------------


def profile_processes(profile):
    """{pid: kind} of the processes started with this profile folder: by
    their --type (the browser itself has none), a utility by its sub-type.
    Chromium's children write their command line as one string."""
    flag = re.compile(rb"--user-data-dir=" + re.escape(profile.encode()) + rb"(\s|\0|$)")
    out = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                raw = f.read()
        except OSError:
            continue
        if not flag.search(raw):
            continue
        kind = (re.search(rb"--utility-sub-type=([^\s\0]+)", raw)
                or re.search(rb"--type=([^\s\0]+)", raw))
        out[int(pid)] = kind.group(1).decode() if kind else "browser"
    return out


def threads_ns(pid):
    """{tid: (name, run time in ns)} of the process's threads."""
    out, base = {}, "/proc/%d/task" % pid
    try:
        tids = os.listdir(base)
    except OSError:
        return out
    for tid in tids:
        try:
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
            with open("%s/%s/schedstat" % (base, tid)) as f:
                out[tid] = (name, int(f.read().split()[0]))
        except (OSError, ValueError, IndexError):
            continue
    return out


class Sample:
    """Run times of the profile's processes' threads at one moment (the page
    is not asked: a script run in it would cost its renderer)."""

    def __init__(self, profile):
        self.at = time.monotonic()
        self.kinds = profile_processes(profile)
        self.ns = {pid: threads_ns(pid) for pid in self.kinds}


def group(kind, thread):
    """Where a thread's time is counted besides the whole: the renderers'
    main, compositor and audio threads, the GPU process, the audio service."""
    if kind == "renderer":
        if thread == "chromium":
            return "renderer main"
        if thread == "Compositor":
            return "renderer compositor"
        if thread.startswith("Audio"):
            return "renderer audio"
        return "renderer other"
    if kind == "gpu-process":
        return "gpu"
    if "Audio" in kind:
        return "audio service"
    return "other"


def cpu_between(a, b):
    """{group: ns} from a to b, with "renderer" (all the renderers) and
    "total" (every process of the profile); a thread started in between
    counts from nothing, one that ended is lost."""
    out = collections.Counter()
    for pid, threads in b.ns.items():
        for tid, (name, ns) in threads.items():
            d = ns - a.ns.get(pid, {}).get(tid, (name, 0))[1]
            out[group(b.kinds[pid], name)] += d
            out["total"] += d
            if b.kinds[pid] == "renderer":
                out["renderer"] += d
    return out


# --- the page ----------------------------------------------------------------


def start_browser(size):
    browser = web_lib.Browser(size=size)
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    return browser


def load(browser, server):
    """Opens the page at the fixed start and waits for its first picture."""
    browser.open(server)
    browser.wait_for("return window.__bench && window.__bench.first !== null", 20,
                     "no picture with two colours came")


def quiet(browser, span, limit):
    """Waits until the page drew nothing for span seconds (at most limit)."""
    end = time.monotonic() + limit
    last, since = None, time.monotonic()
    while time.monotonic() < end:
        n = browser.driver.execute_script("return window.__bench.draws")
        if n != last:
            last, since = n, time.monotonic()
        elif time.monotonic() - since >= span:
            return
        time.sleep(0.05)
    die("the page kept drawing for %g s" % limit)


def draws(browser):
    return browser.driver.execute_script("return window.__bench.draws")


def timers(browser):
    return browser.driver.execute_script("return window.__bench.timers")


def page_clock(browser):
    """time.monotonic() minus the page's performance.now(), in seconds."""
    before = time.monotonic()
    now = browser.driver.execute_script("return performance.now()")
    return (before + time.monotonic()) / 2 - now / 1000


def menu_cpu(browser, server, span, keys=""):
    """{seconds, ns by group, drawings} at the menu, after keys."""
    load(browser, server)
    quiet(browser, 1.0, 20)
    if keys:
        browser.keys(keys)
        quiet(browser, 1.0, 20)
    n, t = draws(browser), timers(browser)
    a = Sample(browser.profile)
    time.sleep(span)
    b = Sample(browser.profile)
    return {"s": b.at - a.at, "ns": cpu_between(a, b), "draws": draws(browser) - n,
            "timers": timers(browser) - t, "games": 0}


def level9_games(browser, server, span, verbose):
    """Keyless level-9 games, one a load, until span seconds of falling:
    {seconds, ns by group, drawings, games}. The processes are sampled every
    0.1 s; the page is asked once a second whether it still draws, and at the
    end when it drew last."""
    got = {"s": 0.0, "ns": collections.Counter(), "draws": 0, "timers": 0, "games": 0}
    while got["s"] < span:
        load(browser, server)
        quiet(browser, 1.0, 20)
        browser.keys("9 wait:300 Enter wait:500")
        n0, t0 = draws(browser), timers(browser)
        browser.driver.execute_script("window.__bench.puts = []")
        samples = [Sample(browser.profile)]
        asked, seen = samples[0].at, n0
        while True:
            time.sleep(0.1)
            samples.append(Sample(browser.profile))
            if samples[-1].at - asked >= 1.0:
                n = draws(browser)
                asked = samples[-1].at
                if n == seen:
                    break
                seen = n
            if samples[-1].at - samples[0].at > 120:
                die("a keyless level-9 game did not end in 120 s")
        # The falling ends with the sample next after the last drawing.
        last = browser.driver.execute_script("return window.__bench.lastDraw") / 1000
        last += page_clock(browser)
        end = next((x for x in samples if x.at >= last), samples[-1])
        ns = cpu_between(samples[0], end)
        got["s"] += end.at - samples[0].at
        got["ns"].update(ns)
        got["draws"] += seen - n0
        # No timer runs while the final score waits for a key.
        got["timers"] += timers(browser) - t0
        got["games"] += 1
        got.setdefault("puts", []).extend(
            browser.driver.execute_script("return window.__bench.puts"))
        if verbose:
            print("level-9 game %d: %.1f s of falling, %d drawings, renderers %.1f ms"
                  % (got["games"], end.at - samples[0].at, seen - n0, ns["renderer"] / 1e6))
    return got


# A page of nothing but the canvases as the game's page shows them: the
# hidden 640 x 480 picture, and the view behind the page at one canvas pixel
# a device pixel, the picture in the largest 4:3 area above a 38 px line of
# controls. 8.9 times a second it puts a band of 24 changed rows on the
# picture and the band they scale to on the view, as a keyless level-9 game
# does: what the browser itself costs for such pictures, whatever the page
# does.
CANVAS_ALONE = r"""<!DOCTYPE html><html><head><style>
html { background: #000; } html, body { margin: 0; height: 100%; overflow: hidden; }
#picture { display: none; }
#view { display: block; position: fixed; left: 0; top: 0; z-index: -1;
        image-rendering: pixelated; }
</style></head><body><canvas id="picture" width="640" height="480"></canvas>
<canvas id="view"></canvas><script>
const context = document.getElementById("picture").getContext("2d");
const picture = context.createImageData(640, 480);
for (let i = 3; i < picture.data.length; i += 4) picture.data[i] = 255;
const view = document.getElementById("view"), d = devicePixelRatio;
view.width = Math.round(innerWidth * d);
view.height = Math.round(innerHeight * d);
view.style.width = view.width / d + "px";
view.style.height = view.height / d + "px";
const viewContext = view.getContext("2d", {alpha: false});
const pixels = viewContext.createImageData(view.width, view.height);
for (let i = 3; i < pixels.data.length; i += 4) pixels.data[i] = 255;
const stageH = view.height - Math.round(38 * d);
const ph = Math.min(stageH, Math.floor(view.width * 3 / 4)), pw = Math.floor(ph * 4 / 3);
const px = Math.floor((view.width - pw) / 2);
let y = 0;
function step() {
  for (let i = y * 2560; i < (y + 24) * 2560; i += 4) picture.data[i] ^= 255;
  context.putImageData(picture, 0, 0, 0, y, 640, 24);
  const top = Math.floor(y * ph / 480), rows = Math.ceil(24 * ph / 480) + 1;
  for (let r = top; r < top + rows; r++)
    for (let x = px; x < px + pw; x++) pixels.data[(r * view.width + x) * 4] ^= 255;
  viewContext.putImageData(pixels, 0, 0, px, top, pw, rows);
  y = (y + 24) % 456;
  setTimeout(step, 1000 / 8.9);
}
setTimeout(step, 100);
</script></body></html>
"""


def own_page(browser, html, run):
    """Samples the processes around run() in a page of html alone, served
    from a folder of its own and given 2 s to settle: (before, after)."""
    folder = tempfile.mkdtemp(prefix="fourfall-bench-page-")
    try:
        for name in ("index.js", "index.wasm"):  # what the server wants of a site
            open(os.path.join(folder, name), "w").close()
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(html)
        own = web_lib.Server(folder)
        try:
            browser.driver.get(own.origin + "/index.html")
            time.sleep(2)
            a = Sample(browser.profile)
            run()
            return a, Sample(browser.profile)
        finally:
            own.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def canvas_alone(browser, server, span):
    """{seconds, ns by group, drawings} of CANVAS_ALONE (server is not used)."""
    a, b = own_page(browser, CANVAS_ALONE, lambda: time.sleep(span))
    return {"s": b.at - a.at, "ns": cpu_between(a, b), "draws": 8.9 * (b.at - a.at),
            "timers": 8.9 * (b.at - a.at), "games": 0}


# A page of nothing but the two canvases that puts exactly what a game put,
# rectangle for rectangle and at the same moments (the bench's log of the
# game's putImageData calls): the browser's own cost of the game's drawing,
# without the program. The pixels need not change: a put copies and damages
# its rectangle whatever it holds.
SAME_PUTS = r"""<!DOCTYPE html><html><head><style>
html { background: #000; } html, body { margin: 0; height: 100%; overflow: hidden; }
#picture { display: none; }
#view { display: block; position: fixed; left: 0; top: 0; z-index: -1;
        image-rendering: pixelated; }
</style></head><body><canvas id="picture" width="640" height="480"></canvas>
<canvas id="view"></canvas><script>
const d = devicePixelRatio;
const canvases = {picture: document.getElementById("picture"), view: document.getElementById("view")};
const contexts = {picture: canvases.picture.getContext("2d"),
                  view: canvases.view.getContext("2d", {alpha: false})};
const images = {};
window.repeat = puts => new Promise(done => {
  const t0 = puts[0][0], start = performance.now();
  let i = 0;
  function step() {
    const at = puts[i][0];
    while (i < puts.length && puts[i][0] === at) {
      const [, id, cw, ch, iw, ih, dx, dy, x, y, w, h] = puts[i++];
      const c = canvases[id];
      if (c.width !== cw || c.height !== ch) {
        c.width = cw; c.height = ch;
        if (id === "view") { c.style.width = cw / d + "px"; c.style.height = ch / d + "px"; }
      }
      const key = id + iw + "x" + ih;
      if (!images[key]) {
        images[key] = contexts[id].createImageData(iw, ih);
        for (let k = 3; k < images[key].data.length; k += 4) images[key].data[k] = 255;
      }
      const img = images[key];
      if (x === undefined) contexts[id].putImageData(img, dx, dy);
      else contexts[id].putImageData(img, dx, dy, x, y, w, h);
    }
    if (i >= puts.length) { done(); return; }
    setTimeout(step, Math.max(0, puts[i][0] - t0 - (performance.now() - start)));
  }
  step();
});
</script></body></html>
"""


def same_puts(browser, server, puts):
    """{seconds, ns by group, drawings} of SAME_PUTS repeating puts (server
    is not used)."""
    browser.driver.set_script_timeout(600)
    a, b = own_page(browser, SAME_PUTS, lambda: browser.driver.execute_async_script(
        "window.repeat(arguments[0]).then(arguments[1])", puts))
    return {"s": b.at - a.at, "ns": cpu_between(a, b), "draws": len(puts), "timers": 0,
            "games": 0}


def first_pictures(browser, server, loads, cached):
    """The first picture's time in ms after navigation, for each load."""
    d = browser.driver
    d.execute_cdp_cmd("Network.enable", {})
    d.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": not cached})
    d.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": not cached})
    times = []
    for _ in range(loads):
        load(browser, server)
        times.append(d.execute_script("return window.__bench.first"))
    d.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
    d.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": False})
    return times


def key_times(browser, server, count, verbose):
    """(menu, game) lists of (key, ms from keydown to its frame, ms to its
    drawing) and the keys that brought no drawing."""
    rng = random.Random(17)
    load(browser, server)
    quiet(browser, 1.0, 20)
    d = browser.driver
    lost = []

    def run(keys):
        before = d.execute_script("return window.__bench.shown.length")
        sent = d.execute_script("return window.__bench.keys")
        for k in keys:
            browser.keys(k)
            time.sleep(rng.uniform(0.12, 0.25))
        time.sleep(0.3)
        shown = d.execute_script("return window.__bench.shown")[before:]
        taken = d.execute_script("return window.__bench.keys") - sent
        if taken != len(keys):
            die("%d keys sent, the page had %d" % (len(keys), taken))
        lost.append(len(keys) - len(shown))
        out = [(k, frame - t, drew - t) for k, t, drew, frame in shown]
        if verbose:
            for k, f, dr in out:
                print("key %r: drawn %.1f ms, frame %.1f ms after" % (k, dr, f))
        return out

    # Menu keys that always change the picture: the level box (a new digit
    # each time) and the block style (+ and - in turn, from 17).
    menu_keys = []
    level = 1
    for i in range(count):
        if i % 2:
            menu_keys.append("+" if i % 4 == 1 else "-")
        else:
            level = level + 1 if level < 9 else 2  # 2..9, never the one shown
            menu_keys.append(str(level))
    menu = run(menu_keys)
    browser.keys("1 wait:300")  # level 1: gravity steps seldom (0.8 s)
    browser.keys("Enter wait:1000")
    game_keys = [("1", "7", "9")[i % 3] for i in range(count)]
    game = run(game_keys)
    return menu, game, lost


# --- the report --------------------------------------------------------------


def sizes(site):
    """[(name, raw, gzip -9)] of the site's files."""
    out = []
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        out.append((name, len(data), len(gzip.compress(data, 9, mtime=0))))
    return out


def pct(ns, seconds):
    return 100 * ns / 1e9 / seconds


def table(rows):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for r in rows:
        cells = [c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))]
        print("  ".join(cells).rstrip())


def verdict(value, budget):
    return "ok" if value <= budget else "OVER"


def cpu_rows(rows, cases):
    for name, x, budget in cases:
        games = ", %d game%s" % (x["games"], "s" * (x["games"] > 1)) if x["games"] else ""
        ns = x["ns"]
        cpu = pct(ns["renderer"], x["s"])
        rows.append(["renderer CPU, %s (%.1f s%s), %% of a core" % (name, x["s"], games),
                     "%.3f" % cpu, "%g" % budget, verdict(cpu, budget)])
        rows.append(["  main; compositor; audio; other threads, %",
                     "; ".join("%.2f" % pct(ns["renderer " + g], x["s"])
                               for g in ("main", "compositor", "audio", "other")), "", ""])
        rows.append(["  GPU process; audio service, %",
                     "%.2f; %.2f" % (pct(ns["gpu"], x["s"]), pct(ns["audio service"], x["s"])),
                     "", ""])
        rows.append(["  all the browser's processes, %", "%.3f" % pct(ns["total"], x["s"]), "", ""])
        rows.append(["  drawings/s; timers/s", "%.2f; %.2f" % (x["draws"] / x["s"],
                                                         x["timers"] / x["s"]), "", ""])


def pair_rows(rows, pairs):
    """A keyless level-9 game, then the canvases alone putting exactly what
    it put, in turn: the ratio of their renderers' CPU, with the machine's
    drift shared out between them."""
    game_s = sum(g["s"] for g, _ in pairs)
    alone_s = sum(c["s"] for _, c in pairs)
    game = pct(sum(g["ns"]["renderer"] for g, _ in pairs), game_s)
    alone = pct(sum(c["ns"]["renderer"] for _, c in pairs), alone_s)
    rows.append(["renderer CPU, level 9 / canvases alone with its puts, %d pairs in turn"
                 % len(pairs),
                 "%.2f" % (game / alone), "1.1", verdict(game / alone, 1.1)])
    rows.append(["  level 9; canvases alone, %% of a core (%.0f s; %.0f s)" % (game_s, alone_s),
                 "%.3f; %.3f" % (game, alone), "", ""])
    rows.append(["  each pair", " ".join("%.2f" % (pct(g["ns"]["renderer"], g["s"]) /
                                                   pct(c["ns"]["renderer"], c["s"]))
                                         for g, c in pairs), "", ""])


def first_rows(rows, cases):
    for name, v in cases:
        rows.append(["first picture, %s (%d loads): median; worst, ms" % (name, len(v)),
                     "%.0f; %.0f" % (statistics.median(v), max(v)), "300", verdict(max(v), 300)])


def size_rows(rows, site, verbose):
    files = sizes(site)
    if verbose:
        for name, raw, gz in files:
            print("%s: %d bytes, %d gzipped" % (name, raw, gz))
    code = [(n, r, g) for n, r, g in files if n.endswith((".wasm", ".js"))]
    code_raw, code_gz = sum(r for _, r, _ in code), sum(g for _, _, g in code)
    all_raw, all_gz = sum(r for _, r, _ in files), sum(g for _, _, g in files)
    rows.append(["wasm + scripts (%d files), gzip -9, KB" % len(code), "%.1f" % (code_gz / 1024),
                 "150", verdict(code_gz / 1024, 150)])
    rows.append(["  raw, KB", "%.1f" % (code_raw / 1024), "", ""])
    rows.append(["  whole site (%d files): gzip -9; raw, KB" % len(files),
                 "%.1f; %.1f" % (all_gz / 1024, all_raw / 1024), "", ""])


def key_rows(rows, cases):
    for name, v, n in cases:
        if not v:
            rows.append(["key to canvas, %s" % name, "none shown", "", "OVER"])
            continue
        frames = [f for _, f, _ in v]
        rows.append(["key to canvas, %s (%d keys): median; worst, ms" % (name, len(v)),
                     "%.1f; %.1f" % (statistics.median(frames), max(frames)),
                     "%.1f" % FRAME_MS, verdict(max(frames), FRAME_MS)])
        rows.append(["  the first key; the rest's worst, ms",
                     "%.1f; %.1f" % (frames[0], max(frames[1:], default=0)), "", ""])
        rows.append(["  keydown to drawing: median; worst, ms",
                     "%.1f; %.1f" % (statistics.median([dr for _, _, dr in v]),
                                     max(dr for _, _, dr in v)), "", ""])
        if n:
            rows.append(["  keys with no drawing before the next", "%d" % n, "0", "OVER"])


PARTS = ("cpu", "first", "sizes", "keys", "pairs")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", default=os.path.join(HERE, "..", ".build", "web", "site"))
    ap.add_argument("--span", type=float, default=15, help="seconds of each CPU case")
    ap.add_argument("--loads", type=int, default=10, help="loads for the first picture")
    ap.add_argument("--keys", type=int, default=40, help="menu keys and game keys")
    ap.add_argument("--size", default="1920x937", help="the browser window's size")
    ap.add_argument("--only", default=",".join(PARTS), help="of " + ",".join(PARTS))
    ap.add_argument("--pairs", type=int, default=6,
                    help="level-9 games and canvases-alone spans taken in turn (part pairs)")
    ap.add_argument("--verbose", action="store_true")
    a = ap.parse_args()
    parts = a.only.split(",")
    if not set(parts) <= set(PARTS):
        die("--only takes " + ",".join(PARTS))
    site = os.path.abspath(a.site)
    size = tuple(int(x) for x in a.size.split("x"))
    rows = [["", "measured", "budget", ""]]
    try:
        server = web_lib.Server(site)
    except web_lib.Unavailable as e:
        die(str(e))

    def fresh(measure, *args):
        """measure(browser, server, *args) in a browser of its own, so that
        no page before it (its audio above all) counts."""
        try:
            browser = start_browser(size)
        except web_lib.Unavailable as e:
            die(str(e))
        try:
            if not fresh.said:
                fresh.said = True
                print("headless Chromium %s, window %s; %d cores; %s" % (
                    browser.driver.capabilities.get("browserVersion", "?"), a.size,
                    os.cpu_count(), os.uname().release))
            return measure(browser, server, *args)
        finally:
            browser.quit()

    fresh.said = False
    try:
        print("site: %s (index.wasm %s)" % (site, time.strftime(
            "%F %T", time.localtime(os.path.getmtime(os.path.join(site, "index.wasm"))))))
        if "keys" in parts:
            menu_keys, game_keys, lost = fresh(key_times, a.keys, a.verbose)
        if "cpu" in parts:
            cpu_rows(rows, (("menu", fresh(menu_cpu, a.span), 0.2),
                            ("menu after a key", fresh(menu_cpu, a.span, "2"), 0.2),
                            ("keyless level 9", fresh(level9_games, a.span, a.verbose), 2),
                            ("the canvases alone, 24 rows 8.9 times a second",
                             fresh(canvas_alone, a.span), 2)))
        if "pairs" in parts:
            pair_rows(rows, [(g, fresh(same_puts, g["puts"]))
                             for g in (fresh(level9_games, 1, a.verbose) for _ in range(a.pairs))])
        if "first" in parts:
            first_rows(rows, (("no cache", fresh(first_pictures, a.loads, False)),
                              ("cached", fresh(first_pictures, a.loads, True))))
    finally:
        server.stop()
    if "sizes" in parts:
        size_rows(rows, site, a.verbose)
    if "keys" in parts:
        key_rows(rows, (("menu", menu_keys, lost[0]), ("game", game_keys, lost[1])))
    table(rows)


if __name__ == "__main__":
    main()
