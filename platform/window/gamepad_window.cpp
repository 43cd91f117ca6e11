// Controllers are opened on SDL_CONTROLLERDEVICEADDED (SDL sends one for each
// present at the start) and closed on SDL_CONTROLLERDEVICEREMOVED. A held
// D-pad direction repeats through an SDL timer that exists only while one is
// held. Without a joystick nothing wakes the process for them.
#include "platform/window/gamepad_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The repeat's timings, the triggers' travel and which direction repeats are
// the shared rule's (platform/gamepad.h). While a joystick is present, events
// are looked for every PadPollMs: SDL reads joysticks only when it looks, and
// would look every millisecond.
// The hook's taps last this long, longer than a pump of the events takes.
constexpr Uint32 kTapMs = 40;

struct Pad {
    SDL_GameController* controller;
    SDL_JoystickID id;
    uint32_t triggers = 0;  // bit per PadInput held down by its axis
};
std::vector<Pad> gPads;

// The event code of the timers' events: which timer sent it.
enum TimerCode : Sint32 { kRepeatTimer = 1, kScriptTimer = 2 };
Uint32 gTimerEvent = 0;  // from SDL_RegisterEvents; 0 until needed

// The timer of the held direction's repeats; its events carry the number of
// their hold, which tells a repeat of this hold from one still queued from
// an earlier hold.
SDL_TimerID gRepeatTimer = 0;

// --- The test hook ------------------------------------------------------
// FOURFALL_TEST_GAMEPAD="MS:ACTION ...": at MS milliseconds after the window
// opened, attach (a new virtual gamepad), detach (the newest), BUTTON (a
// tap), BUTTON+ (pressed), BUTTON- (released); BUTTON is SDL's name of a
// button (a, b, x, y, back, start, leftstick, rightstick, leftshoulder,
// rightshoulder, dpup, dpdown, dpleft, dpright) or trigger (lefttrigger,
// righttrigger). The buttons are the newest attached gamepad's.
struct Step {
    Uint32 ms;
    enum Kind : uint8_t { Attach, Detach, Button, Axis } kind;
    int index;  // the button or the axis
    bool down;
};
std::vector<Step> gScript;
size_t gNextStep = 0;
Uint32 gScriptStartMs = 0;
std::vector<SDL_Joystick*> gVirtual;  // attached by the hook, oldest first

void PushTimerEvent(TimerCode code, void* param) {
    SDL_Event e{};
    e.type = gTimerEvent;
    e.user.code = code;
    e.user.data1 = param;
    SDL_PushEvent(&e);
}

// On SDL's timer thread.
Uint32 RepeatCallback(Uint32, void* param) {
    PushTimerEvent(kRepeatTimer, param);
    return static_cast<Uint32>(PadRepeatIntervalMs);
}
Uint32 ScriptCallback(Uint32, void*) {
    PushTimerEvent(kScriptTimer, nullptr);
    return 0;  // once
}

void NeedTimerEvent() {
    if (!gTimerEvent) gTimerEvent = SDL_RegisterEvents(1);
}

[[noreturn]] void ScriptError(const std::string& word) {
    std::fprintf(stderr, "fourfall: FOURFALL_TEST_GAMEPAD: cannot read \"%s\"\n", word.c_str());
    std::exit(64);
}

void ReadScript(const char* text) {
    const std::string all = text;
    size_t at = 0;
    while ((at = all.find_first_not_of(" \t\n", at)) != std::string::npos) {
        const size_t end = std::min(all.find_first_of(" \t\n", at), all.size());
        const std::string word = all.substr(at, end - at);
        at = end;
        const size_t colon = word.find(':');
        if (colon == 0 || colon == std::string::npos || colon > 9) ScriptError(word);
        Uint32 ms = 0;
        for (size_t i = 0; i < colon; ++i) {
            if (word[i] < '0' || word[i] > '9') ScriptError(word);
            ms = ms * 10 + static_cast<Uint32>(word[i] - '0');
        }
        std::string action = word.substr(colon + 1);
        if (action == "attach" || action == "detach") {
            gScript.push_back({ms, action == "attach" ? Step::Attach : Step::Detach, 0, false});
            continue;
        }
        char last = action.empty() ? 0 : action.back();
        const bool tap = last != '+' && last != '-';
        if (!tap) action.pop_back();
        Step step{ms, Step::Button, SDL_GameControllerGetButtonFromString(action.c_str()),
                  tap || last == '+'};
        if (step.index == SDL_CONTROLLER_BUTTON_INVALID) {
            step.kind = Step::Axis;
            step.index = SDL_GameControllerGetAxisFromString(action.c_str());
            if (step.index != SDL_CONTROLLER_AXIS_TRIGGERLEFT &&
                step.index != SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                ScriptError(word);
        }
        gScript.push_back(step);
        if (tap) gScript.push_back({ms + kTapMs, step.kind, step.index, false});
    }
    std::stable_sort(gScript.begin(), gScript.end(),
                     [](const Step& a, const Step& b) { return a.ms < b.ms; });
}

void ScheduleScript() {
    if (gNextStep >= gScript.size()) return;
    const Uint32 now = SDL_GetTicks() - gScriptStartMs;
    const Uint32 due = gScript[gNextStep].ms;
    SDL_AddTimer(due > now ? due - now : 1, ScriptCallback, nullptr);
}

void Attach() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Fourfall test gamepad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* joystick = index < 0 ? nullptr : SDL_JoystickOpen(index);
    if (!joystick) {
        std::fprintf(stderr, "fourfall: FOURFALL_TEST_GAMEPAD: no virtual gamepad (%s)\n",
                     SDL_GetError());
        std::exit(1);
    }
    // A trigger's whole travel is the joystick axis' whole range: at rest it
    // is at the bottom, not at the middle.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    gVirtual.push_back(joystick);
}

void Detach() {
    if (gVirtual.empty()) return;
    SDL_Joystick* joystick = gVirtual.back();
    gVirtual.pop_back();
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(joystick);
}

void RunScript() {
    const Uint32 now = SDL_GetTicks() - gScriptStartMs;
    while (gNextStep < gScript.size() && gScript[gNextStep].ms <= now) {
        const Step& s = gScript[gNextStep++];
        switch (s.kind) {
            case Step::Attach:
                Attach();
                break;
            case Step::Detach:
                Detach();
                break;
            case Step::Button:
                if (!gVirtual.empty())
                    SDL_JoystickSetVirtualButton(gVirtual.back(), s.index, s.down ? 1 : 0);
                break;
            case Step::Axis:
                if (!gVirtual.empty())
                    SDL_JoystickSetVirtualAxis(
                        gVirtual.back(), s.index,
                        s.down ? SDL_JOYSTICK_AXIS_MAX : SDL_JOYSTICK_AXIS_MIN);
                break;
        }
    }
    ScheduleScript();
}

// --- Presses ------------------------------------------------------------

void StopRepeatTimer() {
    if (gRepeatTimer) SDL_RemoveTimer(gRepeatTimer);
    gRepeatTimer = 0;
}

bool Press(SDL_JoystickID id, PadInput input, PadPress& press) {
    press.input = input;
    press.key = MapPadInput(input);
    press.repeat = false;
    if (HoldPadInput(id, input)) {
        StopRepeatTimer();
        NeedTimerEvent();
        PadInput held;
        uint32_t hold = 0;
        HeldPadInput(held, hold);
        gRepeatTimer = SDL_AddTimer(static_cast<Uint32>(PadRepeatDelayMs), RepeatCallback,
                                    reinterpret_cast<void*>(uintptr_t{hold}));
    }
    return press.key.kind != PadKey::None;
}

void Release(SDL_JoystickID id, PadInput input) {
    if (ReleasePadInput(id, input)) StopRepeatTimer();
}

Pad* FindPad(SDL_JoystickID id) {
    for (Pad& p : gPads) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

void Added(int deviceIndex) {
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (FindPad(id)) {
        SDL_GameControllerClose(c);  // already open: SDL counts the opens
        return;
    }
    gPads.push_back({c, id});
}

void Removed(SDL_JoystickID id) {
    if (ReleasePad(id)) StopRepeatTimer();
    for (auto it = gPads.begin(); it != gPads.end(); ++it) {
        if (it->id == id) {
            SDL_GameControllerClose(it->controller);
            gPads.erase(it);
            return;
        }
    }
}

bool OnAxis(const SDL_ControllerAxisEvent& a, PadPress& press) {
    PadInput input;
    Pad* pad = FindPad(a.which);
    if (!pad || !PadInputOfAxis(static_cast<SDL_GameControllerAxis>(a.axis), input)) return false;
    const uint32_t bit = 1u << static_cast<int>(input);
    const bool held = pad->triggers & bit;
    if (TriggerHeld(held, a.value, SDL_JOYSTICK_AXIS_MAX) == held) return false;
    pad->triggers ^= bit;
    if (!held) return Press(a.which, input, press);
    Release(a.which, input);
    return false;
}

}  // namespace

void OpenGamepads() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;  // the keyboard alone, then
    if (const char* script = std::getenv("FOURFALL_TEST_GAMEPAD"); script && *script) {
        ReadScript(script);
        NeedTimerEvent();
        gScriptStartMs = SDL_GetTicks();
        ScheduleScript();
    }
}

void CloseGamepads() {
    StopRepeatTimer();
    for (Pad& p : gPads) {
        ReleasePad(p.id);
        SDL_GameControllerClose(p.controller);
    }
    gPads.clear();
}

bool HandleGamepadEvent(const SDL_Event& e, PadPress& press) {
    press = PadPress();
    PadInput input;
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            Added(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            Removed(e.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
            if (FindPad(e.cbutton.which) &&
                PadInputOfButton(static_cast<SDL_GameControllerButton>(e.cbutton.button), input))
                Press(e.cbutton.which, input, press);
            return true;
        case SDL_CONTROLLERBUTTONUP:
            if (PadInputOfButton(static_cast<SDL_GameControllerButton>(e.cbutton.button), input))
                Release(e.cbutton.which, input);
            return true;
        case SDL_CONTROLLERAXISMOTION:
            OnAxis(e.caxis, press);
            return true;
        default:
            break;
    }
    if (!gTimerEvent || e.type != gTimerEvent) return false;
    PadInput held;
    uint32_t hold = 0;
    if (e.user.code == kScriptTimer) {
        RunScript();
    } else if (HeldPadInput(held, hold) && reinterpret_cast<uintptr_t>(e.user.data1) == hold) {
        press.input = held;
        press.key = MapPadInput(held);
        press.repeat = true;
    }
    return true;
}

bool WaitForEvent(SDL_Event& e, int ms) {
    if (SDL_NumJoysticks() == 0) {
        // The X connection alone: SDL sleeps until an event comes.
        return (ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms)) == 1;
    }
    const Uint64 end = ms < 0 ? UINT64_MAX : SDL_GetTicks64() + static_cast<Uint64>(ms);
    for (;;) {
        if (SDL_PollEvent(&e)) return true;
        const Uint64 now = SDL_GetTicks64();
        if (now >= end) return false;
        SDL_Delay(static_cast<Uint32>(std::min<Uint64>(end - now, static_cast<Uint64>(PadPollMs))));
    }
}
