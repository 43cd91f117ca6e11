/*
 * Runs the program from silence and calibration through the menu to the closing screen, and puts
 * its state back for another run. The driver is registered before the graphics mode is opened, and
 * SpeedFactor, which sets the game's gravity limit, is calibrated before the menu starts.
 */
#include <cerrno>

#include "frame/frame.h"
#include "frame/frame_texts.h"
#include "game/pieces.h"
#include "menus/high_scores.h"
#include "menus/main_menu.h"
#include "menus/menu_texts.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/session.h"
#include "platform/speaker.h"
#include "state/shared_state.h"
#include "ui/text.h"

std::string ScoreTableName() {
    const CountedString name = Descramble(ScoreFileName);
    return std::string(reinterpret_cast<const char*>(name.Chars), name.Length);
}

void OpenGraphics() {
    int16_t driver = 0;
    int16_t mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, Descramble(DriverPathText));
}

void FatalGraphicsError(const CountedString& message) {
    if (!WriteText(message) || !WriteText(MakeCounted(": ")) ||
        !WriteText(GraphErrorMsg(GraphResult())) || !WriteLineEnd()) {
        // The chain stops at the first write that fails; EIO stands in when errno is 0, so the
        // reported code is never 0.
        RunError(errno ? errno : EIO, Descramble(StdoutFailedText));
    }
    Halt(1);
}

void FourfallMain() {
    NoSound();
    SoundOn = 0;
    if (RegisterBGIdriver(EgaVgaDriver) < 0) FatalGraphicsError(Descramble(FailureLeadText));
    SpeedFactor = CalibrateSpeed();
    OpenGraphics();
    // While Score is 0, HighScores returns without creating a missing score file.
    Score = 0;
    MainMenu();
    ClearDevice();
    DrawAccentedText(7, 7, Descramble(ClosingText), 1);
    ReadKey();
    CloseGraph();
    Halt(0);
}

void ResetFourfall() {
    ResetSharedState();
    ResetPieces();
    ResetHighScores();
    ResetServices();
}
