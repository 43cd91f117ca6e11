// fourfall: the program in a window.
#include <ctime>

#include "calendar.h"
#include "clock.h"
#include "command_line.h"
#include "console.h"
#include "data_folder.h"
#include "frame/frame.h"

int main(int argc, char** argv) {
    DataFolderChoice dataFolder;
    CommandLine line{"fourfall", "Fourfall, the falling-block puzzle game, in a window.",
                     DataFolderNotes, DataFolderOptions(dataFolder)};
    ReadCommandLine(line, argc, argv);
    EnterDataFolderOrExit(line.program, dataFolder);

    // The virtual clock starts at the local date and time of day.
    std::timespec now{};
    // One reading gives both the date and the time of day, so they cannot fall on different sides
    // of midnight.
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    const int64_t days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday));
    // Local time of day in microseconds: 13:05:09.25 gives ((13 * 60 + 5) * 60 + 9) * 1000000 +
    // 250000 = 47109250000.
    const int64_t tod =
        ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000 + now.tv_nsec / 1000;
    SetStartDateTime(days, tod);
    SetStartupTextMode(3);
    FourfallMain();
}
