// Choices for the window, made by the window's main before the program runs.
#pragma once

// Thrown to unwind the program to the window's main for a replay's seek
// back, which starts the program anew (HostRestartProgram).
struct ProgramRestart {};

// Whole-number scaling only: the picture at the largest whole multiple of
// 640 x 480 that fits, with black bars, instead of filling the window's
// height or width sharply. Scroll Lock switches it while the game runs.
void SetWholeNumberScaling(bool on);

// SIGTERM, SIGHUP and SIGINT (each unless it was ignored at the start) close
// the window as its close button does, whenever they come, before the window
// opens too. Call first, before any other thread starts: they are taken by
// a thread of their own.
void CloseOnSignals();
// --arrow-keys: the cursor keys type the game's digits (left 7, right 9, down
// 4, up 8) and the keypad types its digits whatever Num Lock says, on every
// screen. Off, the cursor keys keep their PC meaning.
void SetArrowKeys(bool on);
