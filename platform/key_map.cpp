/*
 * Turns SDL key presses and typed text into the characters and scan codes of a PC keyboard.
 * MapKeyDown handles control keys, Ctrl and Alt with a letter, and the keys without a character;
 * its KeyAction tells the caller what to do with the pair. Typed characters take the other path,
 * through MapText, which converts UTF-8 to code page 437.
 */
#include "key_map.h"

#include "backend.h"

namespace {

// PC scan codes of the keys that have no character.
uint8_t ScanCodeOf(SDL_Scancode sc, bool numLock) {
    switch (sc) {
        case SDL_SCANCODE_F1:
        case SDL_SCANCODE_F2:
        case SDL_SCANCODE_F3:
        case SDL_SCANCODE_F4:
        case SDL_SCANCODE_F5:
        case SDL_SCANCODE_F6:
        case SDL_SCANCODE_F7:
        case SDL_SCANCODE_F8:
        case SDL_SCANCODE_F9:
        case SDL_SCANCODE_F10:
            // F1 to F10 are consecutive in both numberings, so F10 gives 59 + 9 = 68. F11 and F12
            // lie outside that row and need their own cases.
            return static_cast<uint8_t>(59 + (sc - SDL_SCANCODE_F1));
        case SDL_SCANCODE_F11:
            return 133;
        case SDL_SCANCODE_F12:
            return 134;
        case SDL_SCANCODE_HOME:
            return 71;
        case SDL_SCANCODE_UP:
            return 72;
        case SDL_SCANCODE_PAGEUP:
            return 73;
        case SDL_SCANCODE_LEFT:
            return 75;
        case SDL_SCANCODE_RIGHT:
            return 77;
        case SDL_SCANCODE_END:
            return 79;
        case SDL_SCANCODE_DOWN:
            return 80;
        case SDL_SCANCODE_PAGEDOWN:
            return 81;
        case SDL_SCANCODE_INSERT:
            return 82;
        case SDL_SCANCODE_DELETE:
            return 83;
        default:
            break;
    }
    if (numLock) return 0;  // the keypad types digits then, as text
    // Without Num Lock the keypad doubles as cursor keys and gives the same codes: 7 is Home, 71.
    switch (sc) {
        case SDL_SCANCODE_KP_7:
            return 71;
        case SDL_SCANCODE_KP_8:
            return 72;
        case SDL_SCANCODE_KP_9:
            return 73;
        case SDL_SCANCODE_KP_4:
            return 75;
        case SDL_SCANCODE_KP_6:
            return 77;
        case SDL_SCANCODE_KP_1:
            return 79;
        case SDL_SCANCODE_KP_2:
            return 80;
        case SDL_SCANCODE_KP_3:
            return 81;
        case SDL_SCANCODE_KP_0:
            return 82;
        case SDL_SCANCODE_KP_PERIOD:
            return 83;
        default:
            return 0;
    }
}

// The PC scan codes of the letter keys A..Z, by their place on the keyboard.
constexpr uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

KeyAction MapKeyDown(const SDL_Keysym& key, uint8_t& ch, uint8_t& scan) {
    const SDL_Scancode sc = key.scancode;
    const SDL_Keycode sym = key.sym;
    const Uint16 mod = key.mod;
    ch = 0;
    scan = 0;
    if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) {
        // Tested before ch and scan are set, so both are still 0 when the key only switches the
        // screen mode.
        if (mod & KMOD_ALT) return KeyAction::ToggleFullscreen;
        ch = 13;
        scan = 28;
        return KeyAction::Push;
    }
    if (sc == SDL_SCANCODE_ESCAPE) {
        ch = 27;
        scan = 1;
        return KeyAction::Push;
    }
    if (sc == SDL_SCANCODE_BACKSPACE) {
        ch = 8;
        scan = 14;
        return KeyAction::Push;
    }
    if (sc == SDL_SCANCODE_TAB) {
        ch = 9;
        scan = 15;
        return KeyAction::Push;
    }
    // Ctrl + letter follows the layout's letter; Alt + letter the key's place.
    if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
        // Ctrl+C gives 3. The scan code stays 0.
        ch = static_cast<uint8_t>(sym - SDLK_a + 1);
        return KeyAction::PushDropText;
    }
    // Left Alt only: the right one is AltGr on many layouts, where it is needed to type
    // characters. SDL numbers the letter keys from A to Z without gaps, so Alt+Q reads entry 16.
    if ((mod & KMOD_LALT) && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        scan = kLetterScanCodes[sc - SDL_SCANCODE_A];
        return KeyAction::PushDropText;
    }
    scan = ScanCodeOf(sc, mod & KMOD_NUM);
    // Scan code 0 stands for a key that isn't mapped here.
    return scan ? KeyAction::Push : KeyAction::None;
}

// Writes at most one byte for each byte of text, so out needs room for that many. No terminator is
// added; the caller goes by the returned count.
size_t MapText(const char* text, uint8_t* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    while (*p) {
        uint32_t u = *p++;
        // The lead byte tells how many bytes follow, and the mask strips its marker bits. C3 A9
        // leaves 3 from the lead byte, then (3 << 6) | 0x29 = E9, an e with an acute accent.
        int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
        if (more) u &= 0x3Fu >> more;
        // The terminating 0 is not a continuation byte, so a sequence cut short ends here and
        // nothing past the text is read.
        for (; more && (*p & 0xC0) == 0x80; --more) u = (u << 6) | (*p++ & 0x3F);
        // A character that converts to 0 is left out.
        if (uint8_t ch = UnicodeToCp437(u)) out[n++] = ch;
    }
    return n;
}
