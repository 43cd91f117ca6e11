// The page around the program: the picture, the page's messages, its
// controls and the Module the program's script starts with. The scripts after
// this one (keys.js, sound.js, ...) each add one part of the page to Fourfall
// before the program's script runs.
"use strict";
const Fourfall = (function () {
  // The picture as the program draws it, 640 x 480 and out of sight (the
  // tests read it back), and the view the player sees: the picture scaled
  // sharply by the program into a canvas of the stage's device pixels.
  const exact = document.getElementById("picture");
  const context = exact.getContext("2d");
  const picture = context.createImageData(640, 480);
  const canvas = document.getElementById("view");
  const viewContext = canvas.getContext("2d", {alpha: false});
  const message = document.getElementById("message");
  const playAgain = document.getElementById("play-again");
  let viewImage = null;

  const page = {
    canvas,
    keys: [],  // "U+XXXX" characters, "code:X" keys and "page:..." events, for the program
    wake: null,  // set while the program waits; resolves its wait
    // A message instead of the picture ("" shows the picture again).
    say(text) {
      message.textContent = text;
      canvas.style.display = text ? "none" : "block";
    },
    // A key for the program, woken if it waits.
    push(name) {
      page.keys.push(name);
      if (page.wake) page.wake();
    },
    // Rows first..last of the picture, as RGBA.
    show(rgba, first, last) {
      picture.data.set(rgba, first * 640 * 4);
      context.putImageData(picture, 0, 0, 0, first, 640, last - first + 1);
    },
    // The view's w x h pixels (RGBA, in the program's memory): the rectangle
    // at x, y of width by height onto its canvas.
    showView(rgba, w, h, x, y, width, height) {
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
      // One ImageData over the program's pixels while they stay where they are.
      if (!viewImage || viewImage.data.buffer !== rgba.buffer ||
          viewImage.data.byteOffset !== rgba.byteOffset || viewImage.width !== w ||
          viewImage.height !== h) {
        viewImage = new ImageData(rgba, w, h);
      }
      viewContext.putImageData(viewImage, 0, 0, x, y, width, height);
    },
    // viewSize(): the view's size and the stage's part of it (layout.js).
    refuse(text) { page.say(text); },
    ended(code) {
      page.stopped(code === 0 ? "Fourfall has ended." : "Fourfall ended with code " + code + ".");
    },
    // The program is over: the message, and a way on from it.
    stopped(text) {
      page.say(text);
      playAgain.hidden = false;
      playAgain.focus();
    },
    // A new game: the program cannot start over in a running page, so the
    // page does. Every Play of the page comes here.
    play() { location.reload(); },
    // Called on the first key, click or tap (sound.js starts the audio then).
    gestureHooks: [],
    gesture() { for (const hook of page.gestureHooks) hook(); },
  };

  // A control pressed with the mouse keeps no focus, so a game key typed
  // next (Space, Enter) never presses it again.
  for (const button of document.querySelectorAll("#controls button")) {
    button.addEventListener("click", () => { button.blur(); canvas.focus(); });
  }

  // The game's keys cancel Enter and Space on buttons, so Play again takes
  // them itself.
  playAgain.addEventListener("click", () => page.play());
  playAgain.addEventListener("keydown", e => {
    if ((e.key === "Enter" || e.key === " ") && !e.repeat) page.play();
  });

  // The program's end unwinds the wasm stack with an ExitStatus, from inside
  // a resumed wait: that is no error.
  const isExit = reason => reason && reason.name === "ExitStatus";
  window.addEventListener("error", e => { if (isExit(e.error)) e.preventDefault(); });
  window.addEventListener("unhandledrejection", e => { if (isExit(e.reason)) e.preventDefault(); });
  window.Module = {
    fourfallPage: page,
    print: text => console.log(text),
    printErr: text => console.warn(text),
  };
  canvas.focus();
  return page;
})();
