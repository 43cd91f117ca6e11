// Keys as the window takes them with its default options: characters by
// KeyboardEvent.key, as the window takes text input; the keypad by code, with
// Num Lock read as the window reads it; the other keys by code
// ("code:ArrowLeft"), which platform/key_names.cpp turns into keystrokes as
// it does for the window.
"use strict";
(function () {
  // The keys without a character of their own that the program takes, by
  // code; the program gives them at its start (platform/key_names.cpp holds
  // what each types). The keypad's are taken by code with Num Lock off only.
  Fourfall.fixedCodes = new Set();
  Fourfall.keypadCodes = new Set();

  // The key's name for the program, or null for a key the page leaves to the
  // browser.
  function keyName(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return null;  // the browser's own shortcuts
    if (Fourfall.fixedCodes.has(e.code)) return "code:" + e.code;
    if (e.code.startsWith("Numpad") && !e.getModifierState("NumLock")) {
      return Fourfall.keypadCodes.has(e.code) ? "code:" + e.code : null;
    }
    const chars = Array.from(e.key);
    if (chars.length !== 1) return null;
    return "U+" + chars[0].codePointAt(0).toString(16);
  }
  Fourfall.keyName = keyName;

  document.addEventListener("keydown", e => {
    Fourfall.gesture();
    const name = keyName(e);
    if (name === null) return;
    e.preventDefault();  // Space, Backspace and the arrows never scroll or navigate
    Fourfall.push(name);
  });
})();
