#include "menus/high_scores.h"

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

// The file's contents: places 1..count of ScoreList.
void WriteTable(int count) {
    uint8_t bytes[MaxScores * ScoreRecordSize];
    for (int i = 0; i < count; ++i) RecordToBytes(ScoreList[1 + i], bytes + i * ScoreRecordSize);
    const int code =
        ReplaceFile(Descramble(ScoreFileName), bytes, static_cast<size_t>(count) * ScoreRecordSize);
    if (code != 0) FileFailure(code, code == WriteFault ? WriteFailedText : ReplaceFailedText);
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

void MissingFile() {
    if (Score <= 0) return;
    int handle = -1;
    if (CreateFile(Descramble(ScoreFileName), handle) != 0) return;
    if (CloseFile(handle) != 0) return;
    Check(CreateFile(Descramble(ScoreFileName), handle), CreateFailedText);
    EnterName();
    // The empty file stays until the record is in place whole.
    Check(CloseFile(handle), CloseFailedText);
    ScoreList[1] = CurrentEntry;
    WriteTable(1);
    HighScores(0);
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
    int handle = -1;
    if (OpenFile(Descramble(ScoreFileName), handle) != 0 || CloseFile(handle) != 0) {
        MissingFile();
        return;
    }
    Check(OpenFile(Descramble(ScoreFileName), handle), OpenFailedText);
    int n = 0;
    for (;;) {
        bool atEnd = false;
        Check(AtEndOfFile(handle, atEnd), EofFailedText);
        // A longer file is read for its first twenty records.
        if (atEnd || n == MaxScores) break;
        uint8_t bytes[ScoreRecordSize];
        Check(ReadRecord(handle, bytes, ScoreRecordSize), ReadFailedText);
        ScoreList[++n] = RecordFromBytes(bytes);
    }
    Check(CloseFile(handle), CloseFailedText);

    bool earns = false;
    if (AfterGame == 1) earns = n >= MaxScores ? int32_t{ScoreList[n].Points} < Score : Score > 0;
    if (earns) {
        EnterName();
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
        n = n + 1 < MaxScores ? n + 1 : MaxScores;
        WriteTable(n);
    } else if (AfterGame == 1) {
        CurrentEntry = ScoreRecord{};
        CurrentEntry.Points = ClampToInt16(Score);
    }
    if (n == 0) return;
    ShowTable(n);
    LastKey = ReadKey();
}
