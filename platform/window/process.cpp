// The window's process: standard error kept for the program's own lines,
// and the ending signals taken by a thread of their own.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/window/window.h"
#include "platform/window/window_parts.h"

namespace {

// The ending signals are blocked in every thread and taken by one of their
// own, which sends the close once SDL's event queue exists.
std::mutex gSignalLock;
bool gEventsOpen = false;    // guarded by gSignalLock
bool gClosePending = false;  // a signal came before the queue existed

}  // namespace

void SendClose() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);  // wakes the main thread's wait for events
}

// Libraries SDL uses print on standard error themselves (the Wayland
// client's "XDG_RUNTIME_DIR is invalid or not set", ALSA's eight lines for a
// missing sound card), which SDL's own log does not reach. The calls that
// load or open them run with standard error sent to /dev/null, and the
// program's own lines are written after them. -1: it could not be muted.
int MuteStandardError() {
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return -1;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0) close(null);
        close(saved);
        return -1;
    }
    close(null);
    return saved;
}

void RestoreStandardError(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

void OpenEventsToSignals() {
    const std::lock_guard<std::mutex> hold(gSignalLock);
    gEventsOpen = true;
    if (gClosePending) SendClose();
}

void CloseOnSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        // One ignored at the start stays ignored, as a shell expects.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&ending, sig);
    }
    if (sigisemptyset(&ending)) return;
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    try {
        std::thread([ending] {
            for (;;) {
                int sig = 0;
                if (sigwait(&ending, &sig) != 0) continue;
                const std::lock_guard<std::mutex> hold(gSignalLock);
                if (gEventsOpen) {
                    SendClose();
                } else {
                    gClosePending = true;
                }
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to take them: SDL's own handlers take SIGTERM and
        // SIGINT.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}
