// The high-score table: the best twenty results, kept in a file of 32-byte
// records in the current directory, with the name entry of a new result.
#pragma once

#include <cstdint>

// One entry, as its 32 bytes lie in the file: name length and 20 characters,
// Points little-endian, date length and 8 characters (year, month, day, each
// padded on the left with spaces).
struct ScoreRecord {
    uint8_t NameLength = 0;
    uint8_t Name[20] = {};
    int16_t Points = 0;
    uint8_t DateLength = 0;
    uint8_t Date[8] = {};
};

constexpr int ScoreRecordSize = 32;
constexpr int MaxScores = 20;

void RecordToBytes(const ScoreRecord& record, uint8_t bytes[ScoreRecordSize]);
ScoreRecord RecordFromBytes(const uint8_t bytes[ScoreRecordSize]);

// The entry of the last game, marked in the table; all zero at start-up.
extern ScoreRecord CurrentEntry;
// Place 0 is the work place of the sort, places 1..n the records read, n + 1
// the new one.
extern ScoreRecord ScoreList[MaxScores + 2];
// Both empty again, as at start-up.
void ResetHighScores();

// AfterGame 1 asks whether Score earns a place; any other value only shows
// the table. The key that closes the table is left in LastKey.
void HighScores(uint8_t AfterGame);
// Asks the player's name and fills CurrentEntry with it, Score and today.
void EnterName();
