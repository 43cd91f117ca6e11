// Texts of the game screen. The heading at the top right and the level
// caption are in game_texts_shared.h.
#pragma once

#include "game/game_texts_shared.h"
#include "ui/texts.h"

inline constexpr CountedString StatisticsCaptionText = StoreText<10>(u8"Statistics");
inline constexpr CountedString TotalLabelText = StoreText<7>(u8"Pieces:");
inline constexpr CountedString TopLeftHeadingText = StoreText<12>(u8"Fourfall 1.0");
inline constexpr CountedString LinesCaptionText = StoreText<11>(u8"Rows filled");
inline constexpr CountedString LegendCaptionText = StoreText<6>(u8"Keypad");
// Under the down arrow: its key, then what it does.
inline constexpr CountedString DownKeyText = StoreText<1>(u8"4");
inline constexpr CountedString DownLabelText = StoreText<5>(u8"lower");
inline constexpr CountedString RotateLabelText = StoreText<6>(u8"Rotate");
inline constexpr CountedString LegendLine1Text = StoreText<14>(u8"Spc drop 1 see");
inline constexpr CountedString LegendLine2Text = StoreText<12>(u8"6 lvl L kind");
inline constexpr CountedString LegendLine3Text = StoreText<16>(u8"S sound Esc quit");
inline constexpr CountedString ScoreCaptionText = StoreText<6>(u8"Points");
