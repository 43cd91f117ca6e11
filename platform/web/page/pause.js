// The pause: the Pause key, a hidden page or the page losing the focus stop
// the program in its backend, which dims the picture; a key, a click or a tap
// goes on. The page puts these events in the key queue, so the program takes
// them in order with the keys, and the key that ends a pause goes no further.
"use strict";
(function () {
  const page = Fourfall;
  page.paused = false;  // set by the backend while it shows the pause

  // Before keys.js sees the key: the Pause key is the page's, and a held key
  // repeating does not end a pause.
  window.addEventListener("keydown", e => {
    if (e.code === "Pause" || e.key === "Pause") {
      e.preventDefault();
      e.stopImmediatePropagation();
      page.gesture();
      if (!e.repeat) page.push("page:pause-key");
    } else if (page.paused && e.repeat) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);

  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") page.push("page:pause");
  });
  // The window's own blur only: the focus moving between the page's
  // elements is none.
  window.addEventListener("blur", e => {
    if (e.target === window) page.push("page:pause");
  });
  // A button (a control, a touch key) and a replay's controls do their own
  // work (a drag on the timeline never ends a pause); a click or tap anywhere
  // else on the page ends a pause.
  document.addEventListener("pointerdown", e => {
    if (!(e.target instanceof Element && e.target.closest("button, #replay"))) {
      page.push("page:click");
    }
  });
})();
