// Keys as the window takes them with its default options: characters by
// KeyboardEvent.key, as the window takes text input; the keypad by code, with
// Num Lock read as the window reads it; the other keys by code
// ("code:ArrowLeft"), which platform/key_names.cpp turns into keystrokes as
// it does for the window. "Arrow keys" is the window's --arrow-keys.
"use strict";
(function () {
  // The keys without a character of their own that the program takes, by
  // code; the program gives them at its start (platform/key_names.cpp holds
  // what each types). The keypad's are taken by code with Num Lock off only.
  Fourfall.fixedCodes = new Set();
  Fourfall.keypadCodes = new Set();
  // Reload and the developer tools stay the browser's.
  const browserCodes = new Set(["F5", "F12"]);

  // With Arrow keys on, the cursor keys type the game's digits, and the
  // keypad its digits whatever Num Lock says.
  const arrowDigits = {ArrowLeft: "7", ArrowRight: "9", ArrowDown: "4", ArrowUp: "8"};
  const setting = "fourfall.arrow-keys";
  const button = document.getElementById("arrow-keys");
  const note = document.getElementById("keys-note");
  let arrowKeys = Fourfall.settings.get(setting, "off") === "on";
  const showChoice = () => button.setAttribute("aria-pressed", arrowKeys ? "true" : "false");
  showChoice();
  button.addEventListener("click", () => {
    arrowKeys = !arrowKeys;
    Fourfall.settings.set(setting, arrowKeys ? "on" : "off");
    showChoice();
    tell(false);
  });

  // Off, a cursor key types what it types in the window, and the page says
  // for 2 s how to make it move the piece, as the window's Num Lock note does.
  let noteTimer = 0;
  function tell(on) {
    clearTimeout(noteTimer);
    note.hidden = !on;
    note.textContent = on ? "The arrow keys move the piece once Arrow keys is on." : "";
    if (on) noteTimer = setTimeout(() => tell(false), 2000);
  }

  const character = text => "U+" + text.codePointAt(0).toString(16);

  // The key's name for the program, or null for a key the page leaves to the
  // browser.
  function keyName(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return null;  // the browser's own shortcuts
    if (browserCodes.has(e.code)) return null;
    // In a replay the cursor keys are the replay's (a seek), whatever the
    // switch says.
    if (arrowKeys && !Fourfall.replaying) {
      if (arrowDigits[e.code]) return character(arrowDigits[e.code]);
      if (/^Numpad[0-9]$/.test(e.code)) return character(e.code.slice(6));
    }
    if (Fourfall.fixedCodes.has(e.code)) return "code:" + e.code;
    if (e.code.startsWith("Numpad") && !e.getModifierState("NumLock")) {
      return Fourfall.keypadCodes.has(e.code) ? "code:" + e.code : null;
    }
    const chars = Array.from(e.key);
    if (chars.length !== 1) return null;
    return character(chars[0]);
  }
  Fourfall.keyName = keyName;

  document.addEventListener("keydown", e => {
    Fourfall.gesture();
    const name = keyName(e);
    if (name === null) return;
    e.preventDefault();  // Space, Backspace and the arrows never scroll or navigate
    if (!arrowKeys && !Fourfall.replaying && arrowDigits[e.code]) tell(true);
    Fourfall.push(name);
  });
})();
