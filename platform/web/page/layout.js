// The picture's place and size on the page, fullscreen, and the page's
// controls kept out of the game's way.
"use strict";
(function () {
  const page = Fourfall;
  const canvas = page.canvas;
  const stage = document.getElementById("stage");
  const fullscreenButton = document.getElementById("fullscreen");

  // The canvas stays 640 x 480; CSS scales it into the stage between black
  // bars, keeping 4:3. Where the stage holds the picture at its size, by the
  // largest whole multiple of device pixels, sharp; only a smaller stage
  // gets the largest 4:3 fit, smooth.
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const w = stage.clientWidth, h = stage.clientHeight;
    const whole = Math.floor(Math.min(w * ratio / 640, h * ratio / 480));
    let cssW, cssH, sharp;
    if (w >= 640 && h >= 480 && whole >= 1) {
      cssW = 640 * whole / ratio;
      cssH = 480 * whole / ratio;
      sharp = true;
    } else {
      cssW = Math.min(w, h * 4 / 3);
      cssH = cssW * 3 / 4;
      sharp = false;
    }
    // Centred on whole device pixels, so that no row or column of the sharp
    // picture is split.
    const left = Math.round((w - cssW) / 2 * ratio) / ratio;
    const top = Math.round((h - cssH) / 2 * ratio) / ratio;
    const s = canvas.style;
    s.width = cssW + "px";
    s.height = cssH + "px";
    s.left = left + "px";
    s.top = top + "px";
    s.imageRendering = sharp ? "pixelated" : "auto";
  }
  page.layOut = layOut;
  if (window.ResizeObserver) new ResizeObserver(layOut).observe(stage);
  window.addEventListener("resize", layOut);  // a zoom changes the device pixels too
  layOut();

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
