// Texts of the game screen that other screens show too.
#pragma once

#include "ui/texts.h"

// The heading at the top right of the game screen and the foot of the
// high-score table.
inline constexpr CountedString GameHeadingText = StoreText<25>(u8"Fourfall: four cells fall");
// The caption of the level field, on the game screen and in the menu.
inline constexpr CountedString LevelCaptionText = StoreText<4>(u8"Lvl.");
