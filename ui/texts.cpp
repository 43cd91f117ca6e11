/*
 * Reverses StoreText's shift, subtracting modulo 256 what was added at the same position, counted
 * from 1.
 */
#include "ui/texts.h"

CountedString Descramble(const CountedString& stored) {
    CountedString readable;
    for (int i = 1; i <= stored.Length; ++i) {
        readable.Chars[i - 1] =
            static_cast<uint8_t>(stored.Chars[i - 1] - ScrambleOffset - i % ScrambleModulus);
    }
    readable.Length = stored.Length;
    return readable;
}
