// The stored texts of the menu, the help page and the high-score screens.
#pragma once

#include "ui/texts.h"

// The menu screen.
inline constexpr CountedString SpeedCaptionText = StoreText<3>(u8"Spd");
// Drawn by DrawMenu and again by the S command, which renews the box before the new state is
// written in it.
inline constexpr CountedString SoundCaptionText = StoreText<4>(u8"Snd.");
inline constexpr CountedString StyleCaptionText = StoreText<4>(u8"Tile");
inline constexpr CountedString MenuTitleText = StoreText<6>(u8"Ready?");
// The menu lines merely describe the keys. IsCommand and the switch in MainMenu decide what they
// do, so a changed key has to be changed there as well.
inline constexpr CountedString MenuLine1Text = StoreText<19>(u8"Enter  - start game");
inline constexpr CountedString MenuLine2Text = StoreText<8>(u8"Lvl: 1-9");
inline constexpr CountedString MenuLine3Text = StoreText<12>(u8"+/- tile set");
inline constexpr CountedString MenuLine4Text = StoreText<16>(u8"S - sound on/off");
inline constexpr CountedString MenuLine5Text = StoreText<26>(u8"I - help,  L - best scores");
inline constexpr CountedString MenuLine6Text = StoreText<19>(u8"Esc - quit the game");
inline constexpr CountedString MenuBottomText =
    StoreText<45>(u8"Fourfall - stack four-cell pieces, clear rows");
inline constexpr CountedString SoundOnText = StoreText<2>(u8"on");
// As long as SoundOnText, so both states take up the same number of characters.
inline constexpr CountedString SoundOffText = StoreText<2>(u8"--");

// The final score box and the quit question.
inline constexpr CountedString FinalScoreCaptionText = StoreText<7>(u8"Points:");
// MainMenu compares the answer with 'Y' after UpCase, so a small y works too; another letter here
// needs the same change there.
inline constexpr CountedString QuitQuestionText = StoreText<23>(u8"Leave Fourfall? Y = yes");

// The help page, in drawing order.
inline constexpr CountedString HelpTitleText = StoreText<22>(u8"Fourfall - how to play");
// First in the table of ShowHelp, yet lowest on the page, because its position comes from its own
// coordinates.
inline constexpr CountedString HelpFootText = StoreText<30>(u8"Press a key to go back to menu");
// The length counts UTF-8 bytes, not characters: these are 25 characters but 26 bytes, since š
// takes two.
inline constexpr CountedString HelpLine1Text = StoreText<26>(u8"Dobrodošli - welcome all!");
inline constexpr CountedString HelpLine2Text =
    StoreText<59>(u8"Four-cell pieces fall into the well, 10 cells wide, 20 deep");
inline constexpr CountedString HelpLine3Text = StoreText<33>(u8"Fill a row across and it is gone.");
inline constexpr CountedString HelpLine4Text = StoreText<6>(u8"Keys: ");
inline constexpr CountedString HelpLine5Text = StoreText<32>(u8"7 left  9 right  8 turn  4 down.");
// These are the keys during play; in the menu L opens the score table and digits set the level.
inline constexpr CountedString HelpLine6Text =
    StoreText<44>(u8"Space drop  1 next piece  6 level up  L kind");
inline constexpr CountedString HelpLine7Text = StoreText<17>(u8"S sound  Esc stop");
// This line and the next two form one rule. At level 4 with 6 rows dropped it reads 4 x (2 + 3) +
// 5 = 25 points.
inline constexpr CountedString HelpLine8Text = StoreText<28>(u8"Points for each landed piece");
inline constexpr CountedString HelpLine9Text = StoreText<17>(u8"level x (2 + d/2)");
inline constexpr CountedString HelpLine10Text = StoreText<32>(u8"+ 5, d = rows dropped with Space");
inline constexpr CountedString HelpLine11Text =
    StoreText<64>(u8"Next piece shown (key 1): one level less. Each full row: +level.");
// By this rule level 3 ends once the points pass 3000. The ć makes 67 bytes of 66 characters.
inline constexpr CountedString HelpLine12Text =
    StoreText<67>(u8"The level rises when points pass level x 1000. Srećno - good luck!");

// The high-score screens and the file.
inline constexpr CountedString ScoreFileName = StoreText<12>(u8"fourfall.hsc");
inline constexpr CountedString TableTitleText = StoreText<24>(u8"Fourfall - hall of fame!");
// 26 characters, 27 bytes because of the č.
inline constexpr CountedString EntryTitleText = StoreText<27>(u8"A new high score, čestitke");
inline constexpr CountedString EntryHintText = StoreText<15>(u8"Enter when done");

// What the run-time error report says failed, before the file's name.
inline constexpr CountedString OpenFailedText = StoreText<12>(u8"cannot open ");
inline constexpr CountedString CreateFailedText = StoreText<14>(u8"cannot create ");
// The closing space matters, here and in the other failure texts: FileFailure appends the file
// name directly, giving "cannot find the end of fourfall.hsc".
inline constexpr CountedString EofFailedText = StoreText<23>(u8"cannot find the end of ");
inline constexpr CountedString ReadFailedText = StoreText<24>(u8"cannot read a record of ");
// SaveEntry picks this when ReplaceFile returns WriteFault; its other failures are reported with
// ReplaceFailedText.
inline constexpr CountedString WriteFailedText = StoreText<25>(u8"cannot write a record of ");
// Reported for a close that fails after a normal read or save. When CheckOn closes the file after
// an earlier error, the result of that close is ignored and the earlier error is the one reported.
inline constexpr CountedString CloseFailedText = StoreText<13>(u8"cannot close ");
inline constexpr CountedString ReplaceFailedText = StoreText<15>(u8"cannot replace ");
