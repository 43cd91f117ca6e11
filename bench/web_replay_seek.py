#!/usr/bin/python3
"""How soon the page shows the picture of a replay's seek: the site's page
in headless Chromium (as the browser tests start it), RECORDING opened,
paused, then N seeks ("page:replay:seek:MS") to random positions, back and
on, each timed from the push to the viewer's status at the seek's end or
the picture after it, whichever is later.

    bench/web_replay_seek.py SITE FOURFALL_HEADLESS RECORDING [N]
"""
import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import web_lib  # noqa: E402

RECORDING = os.path.abspath(sys.argv[3])
COUNT = int(sys.argv[4]) if len(sys.argv) > 4 else 12
del sys.argv[3:]
SITE, HEADLESS = web_lib.arguments()


def main():
    server = web_lib.Server(SITE)
    browser = web_lib.Browser()
    try:
        b = browser
        b.open(server)
        b.driver.execute_script("window.fourfallBeforeReplay = true")
        b.driver.find_element("id", "recording-file").send_keys(RECORDING)
        b.wait_for("return !window.fourfallBeforeReplay && window.Module && Module.calledRun",
                   30, "the page did not start the replay")
        b.driver.execute_script("""
            window.shows = 0; window.lastShow = 0; window.lastStatus = 0;
            const show = Fourfall.show;
            Fourfall.show = (...a) => {
                window.shows += 1; window.lastShow = performance.now(); return show(...a);
            };
            Fourfall.replayStatus = (p, l, k, n, d, paused, ended) => {
                window.st = {p, l, paused, ended}; window.lastStatus = performance.now();
            };""")
        time.sleep(1)
        b.driver.execute_script("Fourfall.push('page:replay:pause')")
        time.sleep(0.5)
        length = b.driver.execute_script("return window.st.l")
        r = random.Random(1)
        times = []
        for _ in range(COUNT):
            ms = r.randrange(0, length)
            t = b.driver.execute_script("""
                window.shows0 = window.shows;
                const t = performance.now();
                Fourfall.push('page:replay:seek:' + arguments[0]);
                return t;""", ms)
            b.wait_for("return window.st && window.st.p === arguments[0]", 30, "the seek", ms)
            time.sleep(0.3)
            done = b.driver.execute_script(
                "return Math.max(window.lastStatus,"
                " window.shows > window.shows0 ? window.lastShow : 0)")
            times.append(done - t)
            print("seek to %8d ms: %4.0f ms" % (ms, done - t))
        times.sort()
        print("%d seeks in a replay of %d ms: median %.0f ms, worst %.0f ms"
              % (len(times), length, times[len(times) // 2], times[-1]))
    finally:
        browser.quit()
        server.stop()


if __name__ == "__main__":
    main()
