#include "menus/high_scores.h"

#include <cerrno>
#include <cstdio>

#include "game/game_texts_shared.h"
#include "menus/menu_texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "ui/boxes.h"
#include "ui/text.h"
#include "ui/text_field.h"

ScoreRecord CurrentEntry;
ScoreRecord ScoreList[MaxScores + 2];

void ResetHighScores() {
    CurrentEntry = ScoreRecord{};
    for (ScoreRecord& r : ScoreList) r = ScoreRecord{};
}

void RecordToBytes(const ScoreRecord& record, uint8_t bytes[ScoreRecordSize]) {
    bytes[0] = record.NameLength;
    for (int i = 0; i < 20; ++i) bytes[1 + i] = record.Name[i];
    const uint16_t points = static_cast<uint16_t>(record.Points);
    bytes[21] = static_cast<uint8_t>(points & 0xFF);
    bytes[22] = static_cast<uint8_t>(points >> 8);
    bytes[23] = record.DateLength;
    for (int i = 0; i < 8; ++i) bytes[24 + i] = record.Date[i];
}

ScoreRecord RecordFromBytes(const uint8_t bytes[ScoreRecordSize]) {
    ScoreRecord record;
    record.NameLength = bytes[0];
    for (int i = 0; i < 20; ++i) record.Name[i] = bytes[1 + i];
    record.Points = static_cast<int16_t>(bytes[21] | (bytes[22] << 8));
    record.DateLength = bytes[23];
    for (int i = 0; i < 8; ++i) record.Date[i] = bytes[24 + i];
    return record;
}

namespace {

// The characters a record holds; a length beyond the field shows the field.
CountedString NameOf(const ScoreRecord& r) {
    return MakeCounted(reinterpret_cast<const char*>(r.Name),
                       r.NameLength > 20 ? 20 : r.NameLength);
}

bool SameEntry(const ScoreRecord& a, const ScoreRecord& b) {
    if (a.NameLength != b.NameLength || a.Points != b.Points || a.DateLength != b.DateLength)
        return false;
    for (int i = 0; i < a.NameLength && i < 20; ++i)
        if (a.Name[i] != b.Name[i]) return false;
    for (int i = 0; i < a.DateLength && i < 8; ++i)
        if (a.Date[i] != b.Date[i]) return false;
    return true;
}

[[noreturn]] void FileFailure(int code, const CountedString& what) {
    CountedString line = Descramble(what);
    AppendCounted(line, Descramble(ScoreFileName));
    char text[256];
    for (int i = 0; i < line.Length; ++i) text[i] = static_cast<char>(line.Chars[i]);
    text[line.Length] = '\0';
    RunError(code, text);
}

void Check(int code, const CountedString& what) {
    if (code != 0) FileFailure(code, what);
}

// As Check, for an operation on an open file: the file is closed (and its
// lock let go) before the run stops.
void CheckOn(int handle, int code, const CountedString& what) {
    if (code == 0) return;
    CloseFile(handle);
    FileFailure(code, what);
}

// What the existence probe finds at the file's name.
enum class Probe { Usable, Missing, Unusable };

Probe ProbeFile() {
    int handle = -1;
    const int code = OpenFile(Descramble(ScoreFileName), handle);
    if (code == ENOENT) return Probe::Missing;
    if (code != 0) return Probe::Unusable;
    return CloseFile(handle) == 0 ? Probe::Usable : Probe::Unusable;
}

// Reads the open file from its current position into places 1.. of
// ScoreList; the number of records read.
int ReadRecords(int handle) {
    int n = 0;
    for (;;) {
        bool atEnd = false;
        CheckOn(handle, AtEndOfFile(handle, atEnd), EofFailedText);
        // A longer file is read for its first twenty records.
        if (atEnd || n == MaxScores) break;
        uint8_t bytes[ScoreRecordSize];
        CheckOn(handle, ReadRecord(handle, bytes, ScoreRecordSize), ReadFailedText);
        ScoreList[++n] = RecordFromBytes(bytes);
    }
    return n;
}

// A table of n records has room for Score when it is not full and Score is
// positive, or when Score beats its last record.
bool EarnsPlace(int n) {
    return n >= MaxScores ? int32_t{ScoreList[MaxScores].Points} < Score : Score > 0;
}

// The entry of a game without a place: it marks the records with an empty
// name and date and its points.
void ClearEntry() {
    CurrentEntry = ScoreRecord{};
    CurrentEntry.Points = ClampToInt16(Score);
}

// Sorts CurrentEntry into the n records of ScoreList by exchange; the
// length of the table it makes.
int InsertEntry(int n) {
    ScoreList[n + 1] = CurrentEntry;
    if (n > 0) {
        for (int i = 1; i <= n + 1; ++i) {
            for (int j = i + 1; j <= n + 1; ++j) {
                if (ScoreList[i].Points < ScoreList[j].Points) {
                    ScoreList[0] = ScoreList[i];
                    ScoreList[i] = ScoreList[j];
                    ScoreList[j] = ScoreList[0];
                }
            }
        }
    }
    return n + 1 < MaxScores ? n + 1 : MaxScores;
}

// Puts CurrentEntry into the file as it stands now: other runs in the same
// folder may have written it since this one read it, while its player typed.
// Under the writers' lock the table is read again and the entry goes in by
// the usual rule, or not at all when it no longer earns a place. ScoreList
// is left holding the table as written; the number of its records.
int SaveEntry() {
    const CountedString name = Descramble(ScoreFileName);
    int handle = -1;
    Check(OpenForWriting(name, handle), OpenFailedText);
    int n = ReadRecords(handle);
    if (!EarnsPlace(n)) {
        ClearEntry();
    } else {
        n = InsertEntry(n);
        uint8_t bytes[MaxScores * ScoreRecordSize];
        for (int i = 0; i < n; ++i) RecordToBytes(ScoreList[1 + i], bytes + i * ScoreRecordSize);
        const int code = ReplaceFile(name, handle, bytes, static_cast<size_t>(n) * ScoreRecordSize);
        CheckOn(handle, code, code == WriteFault ? WriteFailedText : ReplaceFailedText);
        NoteTurnRecordName(NameOf(CurrentEntry));
    }
    Check(CloseFile(handle), CloseFailedText);
    return n;
}

CountedString Format(const char* format, int value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, format, value);
    return MakeCounted(digits, static_cast<size_t>(n));
}

void ShowTable(int n) {
    ClearDevice();
    SetTextStyle(0, 0, 1);
    DrawCaptionBox(5, 5, 635, 475, 2, Descramble(TableTitleText));
    DrawBevel(30, 28, 610, 426);
    for (int j = 1; j <= n; ++j) {
        const ScoreRecord& r = ScoreList[j];
        const int16_t y = static_cast<int16_t>(20 * j + 14);
        uint8_t color = j < 6 ? 4 : 6;
        if (SameEntry(r, CurrentEntry)) {
            color = 2;
            CountedString line = NameOf(CurrentEntry);
            AppendCounted(line, MakeCounted("  "));
            AppendCounted(line, Format("%5d", CurrentEntry.Points));
            DrawShadowText(60, 435, line, 2);
        }
        CountedString rank = Format("%2d", j);
        AppendCounted(rank, MakeCounted("."));
        DrawShadowText(60, y, rank, color);
        CountedString name = NameOf(r);
        while (name.Length < 40) AppendCounted(name, MakeCounted("."));
        DrawShadowText(90, y, name, color);
        CountedString rest = Format("%5d", r.Points);
        AppendCounted(rest, MakeCounted("    "));
        const char* d = reinterpret_cast<const char*>(r.Date);
        AppendCounted(rest, MakeCounted(d + 6, 2));
        AppendCounted(rest, MakeCounted("."));
        AppendCounted(rest, MakeCounted(d + 4, 2));
        AppendCounted(rest, MakeCounted("."));
        AppendCounted(rest, MakeCounted(d, 4));
        AppendCounted(rest, MakeCounted("."));
        DrawShadowText(410, y, rest, color);
    }
    DrawAccentedText(400, 450, Descramble(GameHeadingText), 1);
}

}  // namespace

void EnterName() {
    ClearDevice();
    DrawCaptionBox(5, 5, 635, 475, 1, Descramble(EntryTitleText));
    DrawBevel(30, 28, 610, 426);
    DrawShadowText(457, 457, Descramble(EntryHintText), 1);
    CountedString EntryText;
    ReadTextField(210, 200, 20, 0, 6, EntryText);
    CurrentEntry = ScoreRecord{};
    CurrentEntry.NameLength = EntryText.Length > 20 ? 20 : EntryText.Length;
    for (int i = 0; i < CurrentEntry.NameLength; ++i) CurrentEntry.Name[i] = EntryText.Chars[i];
    CurrentEntry.Points = ClampToInt16(Score);
    uint16_t year, month, day, weekday;
    GetDate(year, month, day, weekday);
    char date[32];
    std::snprintf(date, sizeof date, "%4u%2u%2u", unsigned{year}, unsigned{month}, unsigned{day});
    CurrentEntry.DateLength = 8;
    for (int i = 0; i < 8; ++i) CurrentEntry.Date[i] = static_cast<uint8_t>(date[i]);
}

void HighScores(uint8_t AfterGame) {
    Probe probe = ProbeFile();
    if (probe == Probe::Missing) {
        if (Score <= 0) return;
        // The creation probe. The file made here stays, empty, until a record
        // is written into it.
        int handle = -1;
        const int code = CreateFile(Descramble(ScoreFileName), handle);
        if (code == EEXIST) {
            // Another run made the file first, or a link with no file behind
            // it has the name.
            probe = ProbeFile() == Probe::Usable ? Probe::Usable : Probe::Unusable;
        } else {
            // A full disk or a folder that keeps nothing: no score, nothing said.
            if (code != 0 || CloseFile(handle) != 0) return;
            EnterName();
            const int n = SaveEntry();
            if (n == 0) return;
            ShowTable(n);
            LastKey = ReadKey();
            return;
        }
    }
    // Anything but a file that is there and may be read and written, or none
    // at all, is left alone.
    if (probe == Probe::Unusable) return;

    int handle = -1;
    Check(OpenFile(Descramble(ScoreFileName), handle), OpenFailedText);
    CheckOn(handle, LockForReading(handle), OpenFailedText);
    int n = ReadRecords(handle);
    Check(CloseFile(handle), CloseFailedText);

    if (AfterGame == 1 && EarnsPlace(n)) {
        // The name is typed with no lock held.
        EnterName();
        n = SaveEntry();
    } else if (AfterGame == 1) {
        ClearEntry();
    }
    if (n == 0) return;
    ShowTable(n);
    LastKey = ReadKey();
}
