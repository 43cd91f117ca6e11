// Keys as the window takes them with its default options: characters by
// KeyboardEvent.key, as the window takes text input; the keypad by code, with
// Num Lock read as the window reads it; the other keys by code as the names
// the key scripts use (platform/key_names.cpp turns them into keystrokes).
"use strict";
(function () {
  const namedKeys = {
    Enter: "Enter", NumpadEnter: "Enter", Escape: "Esc", Backspace: "Backspace", Tab: "Tab",
    ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right",
    Home: "Home", End: "End", PageUp: "PgUp", PageDown: "PgDn", Insert: "Ins", Delete: "Del",
    F1: "F1", F2: "F2", F3: "F3", F4: "F4", F5: "F5", F6: "F6", F7: "F7", F8: "F8",
    F9: "F9", F10: "F10", F12: "F12",
  };
  // The keypad without Num Lock acts as the cursor keys.
  const keypadKeys = {
    Numpad7: "Home", Numpad8: "Up", Numpad9: "PgUp", Numpad4: "Left", Numpad6: "Right",
    Numpad1: "End", Numpad2: "Down", Numpad3: "PgDn", Numpad0: "Ins", NumpadDecimal: "Del",
  };

  // The key's name for the program, or null for a key the page leaves to the
  // browser.
  function keyName(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return null;  // the browser's own shortcuts
    if (e.code in namedKeys) return namedKeys[e.code];
    if (e.code.startsWith("Numpad") && !e.getModifierState("NumLock")) {
      return e.code in keypadKeys ? keypadKeys[e.code] : null;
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
