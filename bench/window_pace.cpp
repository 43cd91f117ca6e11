// A game without a key in the window: prints its wall time, its virtual time
// and the process's CPU time, so that the window's pace and CPU share can be
// read off. Run under an X server; see docs/game.md.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frame/frame.h"
#include "game/play_game.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "state/shared_state.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (RegisterBGIdriver(EgaVgaDriver) < 0) return 1;
    SpeedFactor = CalibrateSpeed();
    OpenGraphics();
    Level = static_cast<int8_t>(argc > 1 ? std::atoi(argv[1]) : 9);
    BlockStyle = 17;
    ClearDevice();
    const int64_t v0 = VirtualUs();
    const double cpu0 = CpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    PlayGame(0);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = CpuSeconds() - cpu0;
    const double virt = static_cast<double>(VirtualUs() - v0) / 1e6;
    std::printf(
        "SpeedFactor %d level %d: game %.2f virtual s, %.2f wall s (ratio %.4f), "
        "CPU %.2f s = %.1f %% of one core\n",
        SpeedFactor, Level, virt, wall, wall / virt, cpu, 100.0 * cpu / wall);
    CloseGraph();
    return 0;
}
