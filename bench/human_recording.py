#!/usr/bin/env python3
"""A recording of human-paced play, for benchmarks of long replays.

    bench/human_recording.py --minutes 10 [--level 1] [--keys-per-second 3] [--seed 1] > OUT.rec

The session turns the sound on in the menu, then plays game after game at
LEVEL, started from the menu with the level's digit and Enter: each piece is
turned, moved to a column and dropped, at about K keys a second (the gaps
between keys vary as a player's do). A game ends with Escape after 10 to 20
pieces, spread over the well so that it never fills; then a key closes the
final score, a name is typed, a key leaves the table and the next game
starts. The recording closes at M minutes, wherever the session stands.

From the 20th game on the table may be full, and a game may earn no place:
then the name is only Enter, which ends an empty name or leaves the table,
and the key after it leaves the table or is no command in the menu, so that
the session goes on alike either way.

The format is the one of docs/recording.md. Standard library only.
"""
import argparse
import random
import sys

NAMES = ["ANA", "Bo", "Marko", "Iva", "Tom", "Lea", "Nik", "Sara", "Dan", "Eva", "Luka", "Mia"]
# Column shifts from where a piece enters, taken in turn so that the well fills evenly.
SHIFTS = [-4, 3, -2, 5, 0, -3, 2, -1, 4, 1]


class Session:
    def __init__(self, seed, keys_per_second, end_us):
        self.r = random.Random(seed)
        self.mean_gap_us = 1000000.0 / keys_per_second
        self.t = 0
        self.end_us = end_us
        self.lines = []

    def done(self):
        return self.t >= self.end_us

    def key(self, word, gap_us=None):
        """A key after a player's gap (or the gap given), unless the session has closed."""
        if gap_us is None:
            # A gamma spread around the mean, never quicker than a finger goes.
            gap_us = max(70000, int(self.r.gammavariate(4.0, self.mean_gap_us / 4.0)))
        self.t += gap_us
        if self.t < self.end_us:
            self.lines.append("key %d.%06d %s" % (self.t // 1000000, self.t % 1000000, word))

    def wait(self, us):
        self.t += us


def play(session, level):
    r = session.r
    s = session
    s.key("S", 1500000)  # sound on
    games = 0
    shift_at = 0
    while not s.done():
        s.key(str(level))
        s.key("Enter")
        for _ in range(r.randint(10, 20)):
            for _ in range(r.randint(0, 3)):
                s.key("8")
            shift = SHIFTS[shift_at % len(SHIFTS)]
            shift_at += 1
            if r.random() < 0.15:  # one too far, and back
                shift += 1 if shift >= 0 else -1
                for _ in range(abs(shift)):
                    s.key("9" if shift > 0 else "7")
                s.key("7" if shift > 0 else "9")
            else:
                for _ in range(abs(shift)):
                    s.key("9" if shift > 0 else "7")
            s.key("Space")
            s.wait(150000)  # the drop: 5 ms a row
            if s.done():
                break
        s.key("Esc")
        s.wait(800000)
        s.key("x")  # closes the final score
        s.wait(1200000)  # the program waits a second before the name
        games += 1
        if games < 20:
            for ch in r.choice(NAMES):
                s.key(ch)
        s.key("Enter")
        s.wait(1500000)  # a look at the table
        s.key("x")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--minutes", type=float, required=True)
    p.add_argument("--level", type=int, default=1, choices=range(1, 10))
    p.add_argument("--keys-per-second", type=float, default=3.0)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    if not 0 < a.minutes <= 2880 or not 0.2 <= a.keys_per_second <= 10:
        p.error("--minutes takes 0..2880 and --keys-per-second 0.2..10")
    end_us = int(a.minutes * 60 * 1000000)
    s = Session(a.seed, a.keys_per_second, end_us)
    play(s, a.level)
    out = ["fourfall recording 1",
           "# bench/human_recording.py --minutes %g --level %d --keys-per-second %g --seed %d"
           % (a.minutes, a.level, a.keys_per_second, a.seed),
           "start 2026-06-01 18:30:00.000000",
           "table none"]
    out += s.lines
    out.append("close %d.%06d" % (end_us // 1000000, end_us % 1000000))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
