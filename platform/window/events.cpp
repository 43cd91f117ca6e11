// The window's events: keys, text, gamepads, the window's own, the close.
// Every keystroke goes to the pacing machine, which holds or enters it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/window/gamepad_window.h"
#include "platform/window/key_map.h"
#include "platform/window/window.h"
#include "platform/window/window_parts.h"
#include "platform/window/window_settings.h"

bool gArrowKeys = false;  // --arrow-keys

namespace {

constexpr int64_t kNumLockNoteUs = 2000000;
bool gDropText = false;  // the text of a key already taken as Alt or Ctrl + letter
SDL_Event gWaiting;      // taken by the last wait, not yet handled
bool gHaveWaiting = false;

// The close button, SIGTERM, SIGHUP or SIGINT: the run ends now, or at the
// held time.
void EndRun() {
    RecordClose(VirtualUs());
    LeaveRun(0);
}

// In a replay the keys drive the viewer: the keys without a character here
// (the cursor keys, Home, End, Esc), as they are whatever --arrow-keys says;
// the characters come as text (OnText).
// The wall time of each control, for the benchmarks.
void Control(ReplayCommand command) {
    if (command == ReplayCommand::None) return;
    if (std::FILE* timing = TimingLog())
        std::fprintf(timing, "control %lld\n", static_cast<long long>(HostWallUs()));
    ReplayControl(command);
}

void OnReplayKeyDown(const SDL_KeyboardEvent& key) {
    uint8_t ch = 0, scan = 0;
    const KeyAction action = MapKeyDown(key.keysym, ch, scan, false);
    if (action == KeyAction::Pause) {
        if (!key.repeat) Control(ReplayCommand::Pause);
        return;
    }
    if ((action == KeyAction::Push || action == KeyAction::PushDropText) && (ch == 0 || ch == 27))
        Control(ReplayCommandOfKey(ch, scan));
}

void OnKeyDown(const SDL_KeyboardEvent& key) {
    uint8_t ch = 0, scan = 0;
    const KeyAction action = MapKeyDown(key.keysym, ch, scan, gArrowKeys);
    if (!gArrowKeys && IsKeypadDigitWithoutNumLock(key.keysym)) ShowNote(kNumLockNoteUs);
    if (action == KeyAction::ToggleFullscreen) {
        if (!key.repeat) ToggleFullscreen();
        gDropText = false;
        return;
    }
    if (ReplayViewerOn()) {
        OnReplayKeyDown(key);
        gDropText = false;
        return;
    }
    if (action == KeyAction::Pause) {
        if (!Paused()) {
            StartPause();
        } else if (!key.repeat) {
            EndPause();
        }
        gDropText = false;
        return;
    }
    if (action == KeyAction::ToggleStrictScale) {
        if (!key.repeat) gWholeNumbers = !gWholeNumbers;
        RequestRedraw();
        gDropText = false;
        return;
    }
    if (Paused()) {
        // The key that ends a pause is swallowed, its text with it.
        if (key.repeat || IsModifierKey(key.keysym.scancode)) return;
        EndPause();
        gDropText = true;
        return;
    }
    switch (action) {
        case KeyAction::Push:
            EnqueueKeystroke(ch, scan);
            gDropText = false;
            break;
        case KeyAction::PushDropText:
            EnqueueKeystroke(ch, scan);
            gDropText = true;
            break;
        default:
            gDropText = false;
            break;
    }
}

void OnText(const char* text) {
    if (ReplayViewerOn()) {
        uint8_t chars[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        const size_t n = MapText(text, chars);
        for (size_t i = 0; i < n; ++i) Control(ReplayCommandOfKey(chars[i], 0));
        return;
    }
    if (gDropText || Paused()) {
        gDropText = false;
        return;
    }
    uint8_t chars[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const size_t n = MapText(text, chars);
    for (size_t i = 0; i < n; ++i) EnqueueKeystroke(chars[i], 0);
}

// A gamepad's press types as a key does: it ends a pause and is swallowed
// then, and the name button types its characters as text.
void OnPadPress(const PadPress& press) {
    if (ReplayViewerOn()) {
        const ReplayCommand command = ReplayCommandOfPad(press.input);
        // A held D-pad seeks on; the other buttons act once a press.
        if (!press.repeat || command == ReplayCommand::Back || command == ReplayCommand::Forward)
            Control(command);
        return;
    }
    if (Paused()) {
        if (!press.repeat) EndPause();
        return;
    }
    if (press.key.kind == PadKey::Key) EnqueueKeystroke(press.key.ch, press.key.scan);
    if (press.key.kind == PadKey::Name) {
        // The name kept in the settings file, else the login name.
        const std::string& kept = SettingsName();
        for (char c : kept.empty() ? GamepadName() : NameForEntry(kept.c_str()))
            EnqueueKeystroke(static_cast<uint8_t>(c), 0);
    }
}

void OnWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            if (ReplayViewerOn()) {
                PauseReplay();  // not dimmed; only Pause or Space ends it
            } else {
                StartPause();
            }
            break;
        default:
            break;
    }
    MarkExposed();  // exposed or resized: show the picture again
}

void Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            HoldOrRun(EndRun, true);
            break;
        case SDL_KEYDOWN:
            OnKeyDown(e.key);
            break;
        case SDL_TEXTINPUT:
            OnText(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            OnWindowEvent(e.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (Paused() && !ReplayViewerOn()) EndPause();
            break;
        default:
            if (PadPress press; HandleGamepadEvent(e, press) && press.key.kind != PadKey::None)
                OnPadPress(press);
            break;
    }
}

}  // namespace

void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(gWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    RequestRedraw();
}

void SetArrowKeys(bool on) { gArrowKeys = on; }

bool HostWaitForEvent(int64_t untilWallUs) {
    if (gHaveWaiting) return true;
    gHaveWaiting = WaitForEvent(gWaiting, WaitMs(untilWallUs));
    return gHaveWaiting;
}

bool HostTakeEvent() {
    SDL_Event e;
    if (gHaveWaiting) {
        gHaveWaiting = false;
        e = gWaiting;
    } else if (!SDL_PollEvent(&e)) {
        return false;
    }
    Handle(e);
    return true;
}
