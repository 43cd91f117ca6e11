#!/usr/bin/python3
"""Makes the README's screenshot of the page: the built site served on
127.0.0.1, opened in headless Chromium at 800 x 700 with a fixed start,
the whole page at the menu as the browser shows it.

Usage: /usr/bin/python3 tools/web_screenshot.py [SITE [OUTPUT]]
(default .build/web/site and docs/screenshots/web.png; build the site with
./fourfall.sh web first)
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import web_lib  # noqa: E402

START = "2026-12-22 20:00:00.00"  # the headless screenshots' start


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(HERE, "..", ".build", "web", "site"))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                          os.path.join(HERE, "..", "docs", "screenshots", "web.png"))
    try:
        server = web_lib.Server(site)
    except web_lib.Unavailable as e:
        sys.exit("web_screenshot.py: %s" % e)
    browser = None
    try:
        browser = web_lib.Browser(size=(800, 700))
        browser.open(server, start=START)
        # The menu stands from about 1.8 s; its picture then stays as it is.
        time.sleep(3.0)
        end = time.time() + 20
        before = browser.canvas()
        while True:
            time.sleep(0.5)
            now = browser.canvas()
            if now == before:
                break
            if time.time() > end:
                sys.exit("web_screenshot.py: the menu did not stand still")
            before = now
        with open(out, "wb") as f:
            f.write(browser.driver.get_screenshot_as_png())
    except web_lib.Unavailable as e:
        sys.exit("web_screenshot.py: %s" % e)
    finally:
        if browser:
            browser.quit()
        server.stop()
    print("screenshot: " + out)


if __name__ == "__main__":
    main()
