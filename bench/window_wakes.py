#!/usr/bin/python3
"""The window's wake-ups, pictures, key latency and gravity pace; run by
bench/window_wakes.sh, which starts the X server and the game.

  window_wakes.py play keyless|keys --level N --pid P --wid W --out FILE ...
      plays one game from the menu and writes what it saw to FILE (T in
      seconds of CLOCK_MONOTONIC, the clock of the window's timing log):
        s T        Enter sent
        d T Y H WH SW CPU N LIT   a picture as the X server took it (DAMAGE):
                   its band of rows and the window's height; in a keyless
                   game the game's context switches, CPU ns and threads then;
                   with keys whether the next piece's preview is lit (-1: not
                   looked at)
        k T KIND   key "1" sent: KIND r at random, g aimed just before the
                   next gravity step
        t T NAMES  the game's threads
        e T        the end
      and prints the keys shown.
  window_wakes.py interval --level N DIR   the mean wall time between
      gravity steps of the keyless games in DIR, in seconds
  window_wakes.py report DIR               the table
"""
import argparse
import glob
import math
import os
import random
import re
import select
import statistics
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import damage

QUIET = 2.5  # no picture for this long: the game is over (level 1 steps every 0.8 s)
KEY_LIMIT = 0.5  # no picture of a key this soon: it went to the final score box
LANDING = 0.5  # a band over half the window is a landing (the new piece to the score)
PREVIEW = (54, 348, 134, 388)  # the next piece's box, in pixels of the 640 x 480 picture
DAMAGE_MORE = 0x80  # more rectangles of the same report follow


def die(msg):
    sys.exit("window_wakes.py: " + msg)


# --- playing ---------------------------------------------------------------


def counters(pid):
    """Voluntary + involuntary switches, run time in ns and threads, summed
    over the process's threads. (A thread that ended takes its counts along;
    the report names the threads.)"""
    sw = cpu = n = 0
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/status" % (base, tid)) as f:
                for line in f:
                    if "ctxt_switches:" in line:  # voluntary_ and nonvoluntary_
                        sw += int(line.split()[1])
            with open("%s/%s/schedstat" % (base, tid)) as f:
                cpu += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue
        n += 1
    return sw, cpu, n


def thread_names(pid):
    names = []
    for tid in sorted(os.listdir("/proc/%d/task" % pid)):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except (FileNotFoundError, ProcessLookupError):
            pass
    return ",".join(names)


def preview_rows(wh):
    s = wh / 480
    return PREVIEW[1] * s, (PREVIEW[3] + 1) * s


def shows_key(pic, want):
    """Whether a picture (a 'd' record) is a key's: it changed rows of the
    preview box and left the preview lit as the key made it."""
    _, y, h, wh = pic[:4]
    top, bottom = preview_rows(wh)
    return y < bottom and y + h > top and pic[-1] == want


class Pictures:
    """DAMAGE events of the game's window: one report per drawing request
    that reached it (raw rectangles: nothing merged)."""

    def __init__(self, wid):
        self.d = display.Display()
        if not self.d.has_extension("DAMAGE"):
            die("the X server has no DAMAGE extension")
        self.d.damage_query_version()
        self.window = self.d.create_resource_object("window", wid)
        self.window.damage_create(damage.DamageReportRawRectangles)
        self.code = self.d.extension_event.DamageNotify
        self.d.sync()
        self.top = self.bottom = None

    def next(self, deadline):
        """(arrival, y, height, window height) of the next picture, or None at
        the deadline."""
        while True:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type != self.code:
                    continue
                top, bottom = e.area.y, e.area.y + e.area.height
                if self.top is not None:
                    top, bottom = min(top, self.top), max(bottom, self.bottom)
                if e.level & DAMAGE_MORE:
                    self.top, self.bottom = top, bottom
                    continue
                self.top = self.bottom = None
                return time.monotonic(), top, bottom - top, e.drawable_geometry.height
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.d.fileno()], [], [], left)

    def quiet(self, span, limit):
        """Waits until no picture came for span seconds, at most limit."""
        end = time.monotonic() + limit
        while self.next(min(time.monotonic() + span, end)) and time.monotonic() < end:
            pass

    def preview_lit(self, wh):
        """Whether the preview box has a lit pixel now (the window is 4:3)."""
        s = wh / 480
        x0, y0 = int(PREVIEW[0] * s), int(PREVIEW[1] * s)
        w, h = int((PREVIEW[2] + 1) * s) - x0, int((PREVIEW[3] + 1) * s) - y0
        data = self.window.get_image(x0, y0, w, h, X.ZPixmap, 0xFFFFFFFF).data
        return int(any(data[0::4]) or any(data[1::4]) or any(data[2::4]))


class Keys:
    """One xdotool reading its commands from a pipe, so that a key leaves
    without a process start in between."""

    def __init__(self):
        self.p = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)

    def send(self, name):
        self.p.stdin.write("key %s\n" % name)
        self.p.stdin.flush()
        return time.monotonic()

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def play(a):
    pics = Pictures(a.wid)
    keys = Keys()
    rng = random.Random(a.seed)
    out = open(a.out, "w")
    keyless = a.mode == "keyless"

    def record(p):
        """Writes a picture down; in a keyless game with the game's counters,
        with keys with the preview's state."""
        sw, cpu, n = counters(a.pid) if keyless else (-1, -1, -1)
        lit = -1 if keyless else pics.preview_lit(p[3])
        rec = p + (sw, cpu, n, lit)
        out.write("d %.6f %d %d %d %d %d %d %d\n" % rec)
        return rec

    pics.quiet(0.3, 5)  # the menu's first pictures
    keys.send(str(a.level))
    pics.quiet(0.3, 5)
    out.write("s %.6f\n" % keys.send("Return"))
    p = pics.next(time.monotonic() + 60)
    if p is None:
        die("the game did not start")
    first = record(p)
    out.write("t %.6f %s\n" % (first[0], thread_names(a.pid)))
    last = first[0]
    shown = 0
    if keyless:
        while True:
            p = pics.next(last + QUIET)
            if p is None:
                break
            last = record(p)[0]
        out.write("t %.6f %s\n" % (last, thread_names(a.pid)))
    else:
        step = a.interval
        gravity = last  # the first piece enters on the gravity grid
        want = first[-1]

        def picture_before(t):
            """Waits until t or the next picture: a gravity step's."""
            nonlocal gravity, last
            p = pics.next(t)
            if p is not None:
                gravity = last = record(p)[0]
            return p is not None

        while shown < a.keys and time.monotonic() - last < QUIET:
            if rng.random() < 0.5:
                kind, t = "r", time.monotonic() + rng.uniform(0.02, step + 0.02)
                while picture_before(t):
                    pass
            else:
                # From 0 to 4 ms before the first step still ahead of the
                # last one seen; a step seen meanwhile sets the grid anew.
                kind = "g"
                while True:
                    k = max(1, math.ceil((time.monotonic() + 0.005 - gravity) / step))
                    if not picture_before(gravity + k * step - rng.uniform(0, 0.004)):
                        break
            want = 1 - want
            sent = keys.send("1")
            out.write("k %.6f %s\n" % (sent, kind))
            while True:
                p = pics.next(sent + KEY_LIMIT)
                if p is None:
                    break
                rec = record(p)
                last = rec[0]
                if shows_key(rec, want):
                    shown += 1
                    break
                gravity = last
            if p is None:
                break  # the game is over: the key went to the final score box
    out.write("e %.6f\n" % time.monotonic())
    out.close()
    keys.close()
    print(shown)


# --- reading the logs ------------------------------------------------------


def read_timing(path):
    """The window's log after the Enter key (the second key): the keys' wall
    times, and the pictures' wall and virtual times, in us."""
    keys, presents, n = [], [], 0
    with open(path) as f:
        for line in f:
            w = line.split()
            if w[0] == "key":
                n += 1
                if n > 2:
                    keys.append((int(w[1]), len(presents)))
            elif w[0] == "present" and n >= 2:
                presents.append((int(w[1]), int(w[2])))
    if n < 2:
        die(path + ": no Enter key in the log")
    return keys, presents


def read_seen(path):
    seen = {"d": [], "k": [], "s": [], "t": [], "e": []}
    with open(path) as f:
        for line in f:
            w = line.split()
            if w[0] == "d":
                seen["d"].append((float(w[1]),) + tuple(int(x) for x in w[2:]))
            elif w[0] == "k":
                seen["k"].append((float(w[1]), w[2]))
            elif w[0] == "t":
                seen["t"].append(w[2] if len(w) > 2 else "")
            else:
                seen[w[0]].append(float(w[1]))
    return seen


class Game:
    """One game: the window's log and what the playing side saw, from the
    first picture after Enter."""

    def __init__(self, base):
        self.name = os.path.basename(base)
        self.keys, self.presents = read_timing(base + ".log")  # keys: (wall, next present)
        self.seen = read_seen(base + ".seen")
        self.pics = self.seen["d"]
        self.aligned = self.align()
        if not self.aligned:
            print("warning: %s: the log's pictures and the X server's differ" % self.name)

    def align(self):
        """Whether the log's pictures and the server's are the same ones, in
        order (the log may have one more, shown after the playing side left):
        as many, at a steady offset between the two clocks' readings."""
        d, p = self.pics, self.presents
        if not d or not 0 <= len(p) - len(d) <= 1:
            return False
        off = sorted(t[0] - w[0] / 1e6 for t, w in zip(d, p))
        mid = off[len(off) // 2]
        return sum(abs(o - mid) > 0.003 for o in off) <= len(off) / 10

    def landings(self):
        return [h > LANDING * wh for (_, _, h, wh, *_) in self.pics]


def gravity_steps(game):
    """Wall-time intervals (us) between successive gravity pictures of one
    piece: a landing, and the entry of the first piece, end a run."""
    p = game.presents
    if game.aligned:
        land = game.landings()
    else:
        land = [False] * len(p)
    dv = sorted(b[1] - a[1] for a, b in zip(p, p[1:]))
    if not dv:
        return []
    mid = dv[len(dv) // 2]
    out = []
    for i in range(1, len(land) - 1):
        if land[i] or land[i + 1] or abs(p[i + 1][1] - p[i][1] - mid) > mid / 2:
            continue
        out.append(p[i + 1][0] - p[i][0])
    return out


def games(folder, mode, level):
    bases = glob.glob(os.path.join(folder, "%s-L%d-*.log" % (mode, level)))
    bases.sort(key=lambda b: int(re.findall(r"(\d+)\.log$", b)[0]))
    return [Game(b[: -len(".log")]) for b in bases]


def interval(a):
    steps = [s for g in games(a.folder, "keyless", a.level) for s in gravity_steps(g)]
    if not steps:
        die("no gravity steps at level %d" % a.level)
    print("%.6f" % (statistics.fmean(steps) / 1e6))


def keyless_figures(gs):
    """Pictures, wake-ups and CPU from each game's first picture to its last,
    summed over the games; the gravity intervals of all of them."""
    f = {"games": len(gs), "span": 0, "pics": 0, "presents": 0, "wakes": 0, "cpu": 0}
    threads = set()
    for g in gs:
        d = g.pics
        f["span"] += d[-1][0] - d[0][0]
        f["pics"] += len(d) - 1
        f["presents"] += len(g.presents) - 1
        f["wakes"] += d[-1][4] - d[0][4]
        f["cpu"] += d[-1][5] - d[0][5]
        threads.update(g.seen["t"])
    f["threads"] = " ".join(sorted(threads))
    f["steps"] = [s for g in gs for s in gravity_steps(g)]
    f["aligned"] = all(g.aligned for g in gs)
    return f


def key_figures(gs):
    """For each key shown: the window's time from taking it to the picture
    that shows it (both from its log), the same to the first picture after
    it, the time from sending it to that picture reaching the X server, and
    the kind of moment it was sent at."""
    f = {"log": [], "next": [], "server": [], "kind": [], "games": len(gs), "matched": True}
    for g in gs:
        # Each key sent is one key in the log, in order.
        paired = g.aligned and len(g.keys) == len(g.seen["k"])
        f["matched"] = f["matched"] and paired
        want = g.pics[0][-1]
        for j, (sent, kind) in enumerate(g.seen["k"]):
            want = 1 - want
            i = next((i for i, d in enumerate(g.pics) if d[0] > sent), len(g.pics))
            while i < len(g.pics) and g.pics[i][0] - sent <= KEY_LIMIT:
                if shows_key(g.pics[i], want):
                    break
                i += 1
            if i == len(g.pics) or g.pics[i][0] - sent > KEY_LIMIT:
                continue  # after the game
            f["server"].append((g.pics[i][0] - sent) * 1e6)
            f["kind"].append(kind)
            if paired:
                wall, after = g.keys[j]
                f["log"].append(g.presents[i][0] - wall)
                if after < len(g.presents):
                    f["next"].append(g.presents[after][0] - wall)
    return f


def ms(us):
    return "%.1f" % (us / 1000)


def late(v):
    n = sum(x > 2000 for x in v)
    return "%d (%.0f %%)" % (n, 100 * n / len(v))


def spread(v, fmt="%.2f"):
    return fmt % (statistics.stdev(v) / 1000) if len(v) > 1 else "-"


def median_worst(v):
    return "%s; %s" % (ms(statistics.median(v)), ms(max(v))) if v else "-"


def of_kind(x, kind):
    v = [t for t, k in zip(x["log"], x["kind"]) if k == kind]
    return "%d of %d; %s" % (sum(t > 2000 for t in v), len(v), ms(max(v))) if v else "-"


def list_games(folder, levels):
    for lv in levels:
        for g in games(folder, "keyless", lv):
            x = keyless_figures([g])
            print("%s: %.1f s, %d pictures, %d wake-ups, %.1f ms CPU, %d landings, "
                  "%d gravity intervals, sd %s ms" % (g.name, x["span"], x["pics"], x["wakes"],
                                                     x["cpu"] / 1e6, sum(g.landings()),
                                                     len(x["steps"]), spread(x["steps"])))
        for g in games(folder, "keys", lv):
            x = key_figures([g])
            v = x["log"] or x["server"]
            print("%s: %d keys sent, %d shown, %d later than 2 ms, worst %s ms"
                  % (g.name, len(g.seen["k"]), len(x["server"]), sum(t > 2000 for t in v),
                     ms(max(v)) if v else "-"))


def report(a):
    levels = (1, 9)
    if a.verbose:
        list_games(a.folder, levels)
    rows = [["", "level 1", "level 9", "goal"]]

    def row(name, goal, cell, figures):
        rows.append([name] + [cell(x) for x in figures] + [goal])

    f = [keyless_figures(games(a.folder, "keyless", lv)) for lv in levels]
    for lv, x in zip(levels, f):
        if not x["games"]:
            die("no keyless game at level %d in %s" % (lv, a.folder))
    row("keyless games", "", lambda x: "%.1f s, %d" % (x["span"], x["games"]), f)
    row("pictures: X server; log", "", lambda x: "%d; %d" % (x["pics"], x["presents"]), f)
    row("pictures/s", "", lambda x: "%.2f" % (x["pics"] / x["span"]), f)
    row("wake-ups/s", "", lambda x: "%.1f" % (x["wakes"] / x["span"]), f)
    row("wake-ups per picture", "<= 2.5", lambda x: "%.2f" % (x["wakes"] / max(1, x["pics"])), f)
    row("CPU % of one core", "<= 0.1; 0.3", lambda x: "%.3f" % (x["cpu"] / 1e7 / x["span"]), f)
    row("threads", "", lambda x: x["threads"], f)
    row("gravity: intervals", "", lambda x: "%d%s" % (len(x["steps"]), " *" * (not x["aligned"])),
        f)
    row("gravity: mean, ms", "", lambda x: "%.2f" % (statistics.fmean(x["steps"]) / 1000), f)
    row("gravity: sd, ms", "<= 2", lambda x: spread(x["steps"]), f)
    k = [key_figures(games(a.folder, "keys", lv)) for lv in levels]
    if all(x["log"] for x in k):
        row("keys shown", "", lambda x: "%d, %d game%s%s" % (len(x["log"]), x["games"],
                                                           "s" * (x["games"] > 1),
                                                           " *" * (not x["matched"])), k)
        row("  later than 2 ms", "none", lambda x: late(x["log"]), k)
        row("  median; worst, ms", "<= 2", lambda x: median_worst(x["log"]), k)
        row("  at random: late; worst", "", lambda x: of_kind(x, "r"), k)
        row("  aimed at gravity: late; worst", "", lambda x: of_kind(x, "g"), k)
        row("  first picture after: late; worst", "",
            lambda x: "%s; %s" % (late(x["next"]), ms(max(x["next"]))), k)
        row("  xdotool to X server: median; worst", "", lambda x: median_worst(x["server"]), k)
    elif all(x["server"] for x in k):
        print("warning: the log's keys and pictures do not pair with those sent: "
              "the key figures from the X server alone")
        row("keys shown", "", lambda x: "%d" % len(x["server"]), k)
        row("  xdotool to X server: late; worst", "",
            lambda x: "%s; %s" % (late(x["server"]), ms(max(x["server"]))), k)
    widths = [max(len(r[i]) for r in rows) for i in range(4)]
    for r in rows:
        cells = [c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))]
        print("  ".join(cells).rstrip())
    if not all(x["aligned"] for x in f) or not all(x["matched"] for x in k):
        print("*: the log and the X server did not list the same pictures or keys (warnings above)")


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("play")
    p.add_argument("mode", choices=("keyless", "keys"))
    p.add_argument("--level", type=int, required=True)
    p.add_argument("--pid", type=int, required=True)
    p.add_argument("--wid", type=int, required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--keys", type=int, default=200)
    p.add_argument("--interval", type=float, default=0.8)
    p.add_argument("--seed", type=int)
    p.set_defaults(run=play)
    i = sub.add_parser("interval")
    i.add_argument("--level", type=int, required=True)
    i.add_argument("folder")
    i.set_defaults(run=interval)
    r = sub.add_parser("report")
    r.add_argument("--verbose", action="store_true")
    r.add_argument("folder")
    r.set_defaults(run=report)
    a = ap.parse_args()
    a.run(a)


if __name__ == "__main__":
    main()
