"""The page against fourfall-headless: the same screens at the same start,
read back from the canvas, through real key events."""
import unittest

import web_lib

SITE, HEADLESS = web_lib.arguments()


class PageTest(web_lib.PageTestCase):
    site = SITE

    def test_menu_and_help_match_the_headless_runner(self):
        b = self.browser
        b.open(self.server)
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000"), 10, "the menu")
        b.keys("i")
        b.wait_for_canvas(web_lib.headless_shot(HEADLESS, "wait:3000 i wait:500"), 10,
                          "the help page")
        self.assertEqual(b.console_errors(), [])

    def test_a_bad_start_parameter_is_a_message_and_no_game(self):
        b = self.browser
        b.driver.get(self.server.origin + "/index.html?start=2024-13-05%2010:20:30.00")
        b.wait_for("return document.getElementById('message').textContent", 10, "no message")
        self.assertIn("YYYY-MM-DD HH:MM:SS.hh", b.message())
        self.assertFalse(b.driver.execute_script(
            "return document.getElementById('view').offsetWidth"))


if __name__ == "__main__":
    unittest.main()
