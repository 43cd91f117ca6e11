// The page's gamepads. page/gamepad.js looks at the browser's gamepads
// (standard mapping) only while one is connected and puts their changes into
// the page's queue; here they become keystrokes through the shared mapping
// and repeat (platform/gamepad.h), entering through EnqueueKeystroke as the
// window's do: held back while the program idles, recorded, swallowed when
// they end a pause.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/gamepad.h"
#include "platform/pacing.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/web/page_calls.h"
#include "platform/web/web_parts.h"

namespace {

// "pad:KIND:A[:B]" into its numbers; false when it is not one.
bool Numbers(const char* at, int32_t& a, int32_t& b) {
    char* end = nullptr;
    a = static_cast<int32_t>(std::strtol(at, &end, 10));
    if (end == at) return false;
    if (*end == ':') b = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
    return *end == '\0';
}

// A hold's number as the page holds it, a non-negative int (-1 is none).
int HoldNumber(uint32_t hold) { return static_cast<int>(hold & 0x7FFFFFFF); }

void Type(const PadKey& key) {
    if (key.kind == PadKey::Key) EnqueueKeystroke(key.ch, key.scan);
    if (key.kind != PadKey::Name) return;
    char name[256];
    WebPadName(name, sizeof name);
    for (char c : NameForEntry(name)) EnqueueKeystroke(static_cast<uint8_t>(c), 0);
}

// As the window's press: a direction's hold begins paused or not, and a press
// that ends a pause goes no further.
void Press(int32_t pad, int32_t button) {
    PadInput input;
    if (!PadInputOfStandardButton(button, input)) return;
    if (HoldPadInput(pad, input)) {
        PadInput held;
        uint32_t hold = 0;
        HeldPadInput(held, hold);
        WebPadRepeat(HoldNumber(hold));
    }
    if (ReplayViewerOn()) {
        ReplayControl(ReplayCommandOfPad(input));
        return;
    }
    if (Paused()) {
        EndPause();
        return;
    }
    Type(MapPadInput(input));
}

void Repeat(int32_t of) {
    PadInput held;
    uint32_t hold = 0;
    if (!HeldPadInput(held, hold) || HoldNumber(hold) != of) return;
    if (ReplayViewerOn()) {
        // A held D-pad seeks on.
        const ReplayCommand command = ReplayCommandOfPad(held);
        if (command == ReplayCommand::Back || command == ReplayCommand::Forward)
            ReplayControl(command);
        return;
    }
    if (!Paused()) Type(MapPadInput(held));
}

}  // namespace

void StartWebGamepads() {
    WebPadRules(PadRepeatDelayMs, PadRepeatIntervalMs, PadPollMs,
                static_cast<double>(PadTriggerPress) / PadTriggerParts,
                static_cast<double>(PadTriggerRelease) / PadTriggerParts);
}

bool TakePadEvent(const std::string& word) {
    if (word.rfind("pad:", 0) != 0) return false;
    int32_t a = -1, b = -1;
    const char* rest = word.c_str() + 4;
    const auto kind = [&](const char* k, size_t n) {
        return word.compare(4, n, k) == 0 && Numbers(rest + n, a, b);
    };
    if (kind("press:", 6)) {
        Press(a, b);
    } else if (kind("release:", 8)) {
        PadInput input;
        if (PadInputOfStandardButton(b, input) && ReleasePadInput(a, input)) WebPadRepeat(-1);
    } else if (kind("gone:", 5)) {
        if (ReleasePad(a)) WebPadRepeat(-1);
    } else if (kind("repeat:", 7)) {
        Repeat(a);
    }
    return true;
}

// The name of the record a save put in is the last name entered in this
// browser; a replay's names are not the player's.
void KeepPadName() {
    const CountedString& name = TurnRecordName();
    if (!name.Length || Replaying()) return;
    std::string text;
    for (int i = 0; i < name.Length; ++i) {
        if (name.Chars[i] == 0) continue;
        char utf8[3];
        text.append(utf8, static_cast<size_t>(Cp437ToUtf8(name.Chars[i], utf8)));
    }
    WebKeepPadName(text.c_str());
}
