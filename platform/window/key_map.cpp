/*
 * Turns SDL key presses and text input into the keystrokes of a PC keyboard queue. A key press
 * runs through an ordered list of cases, where the first match decides: window commands, then Ctrl
 * or Alt with a letter, then the optional digit tables, and last the shared table of key names,
 * reached by way of the key's scancode. A key that matches nothing gives no keystroke here, and
 * its character can still arrive as text, which is decoded from UTF-8 separately. No state is kept
 * between calls.
 */
#include "platform/window/key_map.h"

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/key_names.h"

namespace {

// SDL's names of the keys without a character of their own, as the shared
// table (platform/key_names.h) names them.
struct CodedKey {
    SDL_Scancode sc;
    const char* code;
};
// F11 has no row because MapKeyDown takes it before it looks here. The keypad's keys have names
// apart from the cursor block's, so KeypadCursorKeystroke can be held back by Num Lock without
// touching the cursor keys.
constexpr CodedKey kCodes[] = {
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"},
    {SDL_SCANCODE_KP_9, "Numpad9"},
    {SDL_SCANCODE_KP_4, "Numpad4"},
    {SDL_SCANCODE_KP_6, "Numpad6"},
    {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"},
    {SDL_SCANCODE_KP_3, "Numpad3"},
    {SDL_SCANCODE_KP_0, "Numpad0"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
};

// A key without a row gives "", not null, so the result can be passed on unchecked.
const char* CodeOf(SDL_Scancode sc) {
    for (const CodedKey& k : kCodes) {
        if (k.sc == sc) return k.code;
    }
    return "";
}

// A key that types a character (with scan code 0).
struct Keystroke {
    SDL_Scancode sc;
    uint8_t ch;
};

// With --arrow-keys: the cursor keys as the game's digits, and the keypad's
// digits whatever Num Lock says.
constexpr Keystroke kArrowKeys[] = {
    {SDL_SCANCODE_LEFT, '7'},
    {SDL_SCANCODE_RIGHT, '9'},
    {SDL_SCANCODE_DOWN, '4'},
    {SDL_SCANCODE_UP, '8'},
};
// A table rather than arithmetic on the scancode: SDL numbers keypad 0 after keypad 9, not before
// 1.
constexpr Keystroke kKeypadDigits[] = {
    {SDL_SCANCODE_KP_0, '0'}, {SDL_SCANCODE_KP_1, '1'}, {SDL_SCANCODE_KP_2, '2'},
    {SDL_SCANCODE_KP_3, '3'}, {SDL_SCANCODE_KP_4, '4'}, {SDL_SCANCODE_KP_5, '5'},
    {SDL_SCANCODE_KP_6, '6'}, {SDL_SCANCODE_KP_7, '7'}, {SDL_SCANCODE_KP_8, '8'},
    {SDL_SCANCODE_KP_9, '9'},
};

// The result points into a table that lives as long as the program; null means the key has no row.
template <size_t N>
const Keystroke* Find(const Keystroke (&keys)[N], SDL_Scancode sc) {
    for (const Keystroke& k : keys) {
        if (k.sc == sc) return &k;
    }
    return nullptr;
}

}  // namespace

KeyAction MapKeyDown(const SDL_Keysym& key, uint8_t& ch, uint8_t& scan, bool arrowKeys) {
    const SDL_Scancode sc = key.scancode;
    const SDL_Keycode sym = key.sym;
    const Uint16 mod = key.mod;
    ch = 0;
    scan = 0;
    // Either Alt counts. This has to come before the name lookup, which knows both Enter keys and
    // would treat them as plain ones.
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
        return KeyAction::ToggleFullscreen;
    }
    if (sc == SDL_SCANCODE_F11) return KeyAction::ToggleFullscreen;
    // On the PC neither key puts a keystroke in the queue.
    if (sc == SDL_SCANCODE_PAUSE) return KeyAction::Pause;
    if (sc == SDL_SCANCODE_SCROLLLOCK) return KeyAction::ToggleStrictScale;
    // Ctrl + letter follows the layout's letter; Alt + letter the key's place.
    if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
        // Counts from the layout's letter: Ctrl+C is two past SDLK_a and gives KeyCtrlA + 2. scan
        // stays 0.
        ch = static_cast<uint8_t>(sym - SDLK_a + KeyCtrlA);
        return KeyAction::PushDropText;
    }
    // The left Alt alone: on many layouts the right one is AltGr, which has to go on typing
    // characters. SDL's letter scancodes run from A to Z without a gap, so A reads entry 0 and Z
    // entry 25; ch stays 0.
    if ((mod & KMOD_LALT) && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        scan = LetterScanCodes[sc - SDL_SCANCODE_A];
        return KeyAction::PushDropText;
    }
    if (arrowKeys) {
        // With Num Lock on the digit comes as text.
        const Keystroke* digit = (mod & KMOD_NUM) ? nullptr : Find(kKeypadDigits, sc);
        // Stands before the name lookup, which would give the cursor keys their PC meaning. Left
        // gives ch '7' with scan 0. A keypad digit also drops its text, so that one press cannot
        // type twice.
        if (const Keystroke* k = digit ? digit : Find(kArrowKeys, sc)) {
            ch = k->ch;
            return digit ? KeyAction::PushDropText : KeyAction::Push;
        }
    }
    const char* code = CodeOf(sc);
    if (FixedKeystroke(code, ch, scan)) return KeyAction::Push;
    // With Num Lock on this step is skipped, and the digit is left to arrive as text.
    if (!(mod & KMOD_NUM) && KeypadCursorKeystroke(code, ch, scan)) return KeyAction::Push;
    return KeyAction::None;
}

bool IsKeypadDigitWithoutNumLock(const SDL_Keysym& key) {
    return !(key.mod & KMOD_NUM) && Find(kKeypadDigits, key.scancode);
}

// SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one run, so a range covers all
// eight. Scroll Lock is not among the keys tested.
bool IsModifierKey(SDL_Scancode sc) {
    return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_CAPSLOCK ||
           sc == SDL_SCANCODE_NUMLOCKCLEAR || sc == SDL_SCANCODE_MODE;
}

// Returns the number of bytes written and adds no terminating zero, so the caller must go by the
// count.
size_t MapText(const char* text, uint8_t* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    while (*p) {
        uint32_t u = *p++;
        // The lead byte tells how many bytes follow: 0xC3 is followed by one, 0xE2 by two, 0xF0 by
        // three.
        int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
        // Strips the length bits from the lead byte. For C3 A9 the mask is 0x1F, which leaves 3;
        // the next line makes it 3 * 64 + 0x29 = 0xE9.
        if (more) u &= 0x3Fu >> more;
        // Stops at the first byte that is not a continuation byte. The final zero is such a byte,
        // so a sequence cut short does not read past the end of the text.
        for (; more && (*p & 0xC0) == 0x80; --more) u = (u << 6) | (*p++ & 0x3F);
        // Each round takes at least one byte and writes at most one, which is why out needs no
        // more room than text.
        if (uint8_t ch = UnicodeToCp437(u)) out[n++] = ch;
    }
    return n;
}
