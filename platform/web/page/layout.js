// The picture's size on the page and its scaling rule, fullscreen, and the
// page's controls kept out of the game's way.
"use strict";
(function () {
  const page = Fourfall;
  const canvas = page.canvas;
  const stage = document.getElementById("stage");
  const fullscreenButton = document.getElementById("fullscreen");

  const wholeButton = document.getElementById("whole-numbers");
  const wholeKey = "fourfall.integer-scale";
  let wholeNumbers = page.settings.get(wholeKey, "no") === "yes";

  // The view covers the whole page, fixed at its top left, in device pixels,
  // behind everything else; the program scales the picture into the stage's
  // part of it as the window does (the largest 4:3 area, each picture pixel a
  // block of whole pixels, an edge blended over at most one device pixel; or
  // whole multiples only), black bars around it. Laid over the page's own
  // origin, its pixels are whole device pixels wherever the stage lies.
  let size = {w: 640, h: 480, x: 0, y: 0, sw: 640, sh: 480};
  function measure() {
    const ratio = window.devicePixelRatio || 1;
    const r = stage.getBoundingClientRect();
    const x = Math.ceil(r.left * ratio - 0.01), y = Math.ceil(r.top * ratio - 0.01);
    return {w: Math.max(1, Math.round(window.innerWidth * ratio)),
            h: Math.max(1, Math.round(window.innerHeight * ratio)), x, y,
            sw: Math.max(1, Math.round(r.right * ratio) - x),
            sh: Math.max(1, Math.round(r.bottom * ratio) - y), ratio};
  }
  const same = (a, b) => ["w", "h", "x", "y", "sw", "sh"].every(k => a[k] === b[k]);
  function layOut() {
    const m = measure();
    const s = canvas.style;
    s.width = m.w / m.ratio + "px";
    s.height = m.h / m.ratio + "px";
    if (same(m, size)) return;
    size = m;
    page.push("page:resize");  // the program draws the view anew at its next look
  }
  page.viewSize = () => Object.assign({wholeNumbers}, size);
  page.layOut = layOut;
  if (window.ResizeObserver) new ResizeObserver(layOut).observe(stage);
  window.addEventListener("resize", layOut);  // a zoom changes the device pixels too
  size = measure();
  layOut();

  // Whole-number scaling only, as the window's Scroll Lock: a control, and
  // Scroll Lock; kept in this browser.
  function setWholeNumbers(on) {
    wholeNumbers = on;
    wholeButton.setAttribute("aria-pressed", on ? "true" : "false");
    page.settings.set(wholeKey, on ? "yes" : "no");
    page.push("page:resize");
  }
  wholeButton.setAttribute("aria-pressed", wholeNumbers ? "true" : "false");
  wholeButton.addEventListener("click", () => setWholeNumbers(!wholeNumbers));
  document.addEventListener("keydown", e => {
    if (e.code !== "ScrollLock") return;
    e.preventDefault();
    if (!e.repeat) setWholeNumbers(!wholeNumbers);
  }, true);

  // Fullscreen of the whole page, so the controls (and any on-screen keys)
  // stay at hand in it; the button says whether it is on.
  function fullscreenOn() { return !!document.fullscreenElement; }
  function toggleFullscreen() {
    const done = fullscreenOn() ? document.exitFullscreen()
                                : document.documentElement.requestFullscreen();
    if (done && done.catch) done.catch(() => {});  // refused: the page stays as it is
  }
  page.toggleFullscreen = toggleFullscreen;
  const fullscreenAllowed = !!(document.fullscreenEnabled &&
                               document.documentElement.requestFullscreen);
  fullscreenButton.hidden = !fullscreenAllowed;
  fullscreenButton.setAttribute("aria-pressed", "false");
  fullscreenButton.addEventListener("click", toggleFullscreen);
  document.addEventListener("fullscreenchange", () => {
    fullscreenButton.setAttribute("aria-pressed", fullscreenOn() ? "true" : "false");
    fullscreenButton.textContent = fullscreenOn() ? "Exit fullscreen" : "Fullscreen";
    layOut();
  });
  // F11 and Alt+Enter toggle it as in the window, where the browser lets
  // the page have them.
  document.addEventListener("keydown", e => {
    const altEnter = e.altKey && (e.code === "Enter" || e.code === "NumpadEnter");
    if (e.code !== "F11" && !altEnter) return;
    e.preventDefault();
    if (!e.repeat && fullscreenAllowed) toggleFullscreen();
  });

  // The game takes Space and Enter: on a focused button they press nothing
  // (Enter presses on its keydown, which keys.js cancels, Space on its keyup).
  const isGameKey = e => e.key === " " || e.key === "Enter";
  const onButton = e => e.target instanceof Element && !!e.target.closest("button");
  document.addEventListener("keydown", e => {
    if (isGameKey(e) && onButton(e)) e.preventDefault();
  });
  document.addEventListener("keyup", e => {
    if (isGameKey(e) && onButton(e)) e.preventDefault();
  });
})();
