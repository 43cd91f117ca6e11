// The page's gamepads (the Gamepad API, standard mapping). While one is
// connected the page looks at them every few milliseconds and puts each
// change into the program's queue: "pad:press:PAD:BUTTON",
// "pad:release:PAD:BUTTON", "pad:gone:PAD", and "pad:repeat:HOLD" when the
// held direction the program named is due to repeat. The program types them
// (platform/web/gamepads.cpp) and gives the timings at its start. With none
// connected nothing runs: no timer, no animation frame.
"use strict";
(function () {
  const page = Fourfall;
  const NAME = "fourfall.name";  // the last name entered, typed by the name button
  const TRIGGERS = [6, 7];  // buttons with a travel, not a press
  let rules = {delay: 400, interval: 50, poll: 8, press: 0.5, release: 0.25};
  const pads = new Map();  // connected gamepads' index -> the buttons they hold
  let timer = 0;
  let repeat = null;  // the hold that repeats and when it next does

  const list = () => (navigator.getGamepads ? Array.from(navigator.getGamepads()) : []);

  function look() {
    timer = 0;
    for (const pad of list()) {
      const held = pad && pads.get(pad.index);
      if (!held || !pad.connected) continue;
      pad.buttons.forEach((button, n) => {
        const on = TRIGGERS.includes(n)
          ? button.value >= (held[n] ? rules.release : rules.press)
          : button.pressed;
        if (on === !!held[n]) return;
        held[n] = on;
        page.push("pad:" + (on ? "press:" : "release:") + pad.index + ":" + n);
      });
    }
    const now = performance.now();
    if (repeat && now >= repeat.due) {
      page.push("pad:repeat:" + repeat.hold);
      repeat.due = Math.max(repeat.due + rules.interval, now);
    }
    if (pads.size) timer = setTimeout(look, rules.poll);
  }

  function connected(pad) {
    if (!pad || pad.mapping !== "standard" || pads.has(pad.index)) return;
    pads.set(pad.index, []);
    if (!timer) look();
  }

  window.addEventListener("gamepadconnected", e => connected(e.gamepad));
  window.addEventListener("gamepaddisconnected", e => {
    if (!pads.delete(e.gamepad.index)) return;
    page.push("pad:gone:" + e.gamepad.index);
    if (!pads.size && timer) {
      clearTimeout(timer);
      timer = 0;
    }
  });
  // Gamepads the browser shows before the page listened.
  for (const pad of list()) connected(pad);

  page.gamepads = {
    rules(delay, interval, poll, press, release) {
      rules = {delay, interval, poll, press, release};
    },
    // hold's repeats start after the delay; -1 ends them.
    repeat(hold) {
      repeat = hold < 0 ? null : {hold, due: performance.now() + rules.delay};
    },
    name: () => page.settings.get(NAME, ""),
    keep(name) { page.settings.set(NAME, name); },
  };
})();
