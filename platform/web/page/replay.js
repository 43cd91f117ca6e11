// A replay's controls beside the picture: Pause / Go on, the next picture,
// slower and faster, Stop, and a timeline that seeks where it is dragged,
// with the position, the length, the speed and whether it is paused. The
// program is the truth: it tells the page where the replay stands
// (replayStatus) and the controls show that alone; each control only puts
// its word in the program's key list, as the page's other events go.
"use strict";
(function () {
  const page = Fourfall;
  const root = document.documentElement;

  function element(tag, id, text) {
    const e = document.createElement(tag);
    e.id = id;
    if (text) e.textContent = text;
    return e;
  }
  function button(id, text, word) {
    const b = element("button", id, text);
    b.type = "button";
    b.addEventListener("click", () => {
      page.push(word);
      // A control keeps no focus, so a key typed next goes to the program.
      b.blur();
      page.canvas.focus();
    });
    return b;
  }

  const panel = element("div", "replay");
  panel.setAttribute("role", "group");
  panel.setAttribute("aria-label", "Replay");
  panel.hidden = true;
  const timeline = element("input", "replay-timeline");
  timeline.type = "range";
  timeline.min = "0";
  timeline.max = "0";
  timeline.step = "1";
  timeline.value = "0";
  timeline.setAttribute("aria-label", "Position in the replay");
  timeline.dataset.positionMs = "0";
  const mark = element("span", "replay-mark", "REPLAY");
  mark.hidden = true;
  const time = element("span", "replay-time", "0:00 / 0:00");
  // Read out when they change: paused or not, the end, the speed. The
  // position changes ten times a second and is the timeline's value.
  const state = element("span", "replay-state");
  state.setAttribute("role", "status");
  const pauseButton = button("replay-pause", "Pause", "page:replay:pause");
  const stepButton = button("replay-step", "Step", "page:replay:step");
  stepButton.title = "The next picture";
  const slower = button("replay-slower", "Slower", "page:replay:slower");
  const speed = element("span", "replay-speed", "x1");
  speed.setAttribute("aria-live", "polite");
  const faster = button("replay-faster", "Faster", "page:replay:faster");
  const stop = button("replay-stop", "Stop", "page:replay:leave");
  const status = element("span", "replay-status");
  status.append(mark, time, state);
  // Two groups that stay whole where the buttons wrap.
  const playing = element("span", "replay-play");
  playing.append(pauseButton, stepButton, stop);
  const rates = element("span", "replay-rate");
  rates.append(slower, speed, faster);
  const buttons = element("span", "replay-buttons");
  buttons.append(playing, rates);
  panel.append(timeline, status, buttons);
  document.getElementById("stage").after(panel);

  // m:ss, or h:mm:ss for both once the length passes an hour.
  const two = n => String(n).padStart(2, "0");
  function clock(ms, long) {
    const s = Math.floor(Math.max(0, ms) / 1000);
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60;
    return long ? h + ":" + two(m) + ":" + two(s % 60)
                : Math.floor(s / 60) + ":" + two(s % 60);
  }
  // x1, x2, x16, x1/2, x1/4.
  function rate(num, den) {
    const gcd = (a, b) => b ? gcd(b, a % b) : a;
    const g = gcd(num, den) || 1;
    num /= g;
    den /= g;
    return "x" + (den === 1 ? String(num) : num + "/" + den);
  }

  const slowest = 1 / 4, fastest = 16;
  let shown = false;
  function show() {
    if (shown) return;
    shown = true;
    page.replaying = true;
    panel.hidden = false;
    mark.hidden = false;
    root.classList.add("replay");
    document.title = "Fourfall - replay";
    page.layOut();  // the panel takes its room from the stage
  }
  const recordings = page.recordings;
  const replaying = recordings.replaying;
  recordings.replaying = () => {
    replaying();
    show();
  };

  // The timeline follows the program, but not under a finger or the mouse,
  // where it stays where it is dragged, nor while a seek waits for the
  // program.
  let dragging = false;
  const seekWaits = () => page.keys.some(k => k.startsWith("page:replay:seek:"));
  function showTimeline(positionMs) {
    if (!dragging && !seekWaits()) timeline.value = String(positionMs);
  }

  page.replayStatus = (positionMs, lengthMs, lengthKnown, rateNum, rateDen, paused, ended) => {
    show();
    positionMs = Math.max(0, Math.round(positionMs));
    lengthMs = Math.max(positionMs, Math.round(lengthMs));
    const long = lengthMs >= 3600000;
    const length = clock(lengthMs, long) + (lengthKnown ? "" : "+");
    time.textContent = clock(positionMs, long) + " / " + length;
    timeline.max = String(lengthMs);
    timeline.dataset.positionMs = String(positionMs);
    timeline.setAttribute("aria-valuetext", clock(positionMs, long) + " of " + length);
    showTimeline(positionMs);
    const speedText = rate(rateNum, rateDen);
    if (speed.textContent !== speedText) speed.textContent = speedText;
    const word = ended ? "ended" : paused ? "paused" : "playing";
    if (state.textContent !== word) state.textContent = word;
    pauseButton.textContent = paused ? "Go on" : "Pause";
    pauseButton.disabled = !!ended;
    stepButton.disabled = !paused || !!ended;
    const r = rateNum / rateDen;
    slower.disabled = r <= slowest;
    faster.disabled = r >= fastest;
  };

  // A seek for the program; a drag's seeks that it has not taken yet are
  // one, the latest.
  function seek(ms) {
    const word = "page:replay:seek:" + ms;
    const waiting = page.keys.findIndex(k => k.startsWith("page:replay:seek:"));
    if (waiting >= 0) {
      page.keys[waiting] = word;
      if (page.wake) page.wake();
    } else {
      page.push(word);
    }
  }
  timeline.addEventListener("input", () => seek(Math.round(timeline.valueAsNumber)));
  timeline.addEventListener("pointerdown", () => { dragging = true; });
  // Let go, the thumb stays until the program's next word.
  const letGo = () => { dragging = false; };
  window.addEventListener("pointerup", letGo);
  window.addEventListener("pointercancel", letGo);
  timeline.addEventListener("change", () => {
    letGo();
    page.canvas.focus();
  });

  // Every way from a replay to the player's own game (Stop, Esc, Play after
  // the end) drops the replay that the address carried, so that a reload
  // does not start it again.
  const play = page.play;
  page.play = () => {
    if (page.replaying && location.hash.startsWith("#replay=")) {
      history.replaceState(history.state, "", location.pathname + location.search);
    }
    play();
  };
  // The program's word that the viewer left.
  page.leaveReplay = () => page.play();
})();
