// The colour rule over the classic console palette (0 black, 7 grey, 15 bright white).
#include "console/console.h"

namespace {

int paletteIndex(int colour) {
    return ((colour % 16) + 16) % 16;
}

}  // namespace

int colorAttribute(int foreground, int background) {
    int f = paletteIndex(foreground);
    const int b = paletteIndex(background);
    if (f == b) {
        f = (f + 1) % 16;
    }
    return b * 16 + f;
}

bool drawnInReverseVideo(int attribute) {
    return (attribute & 0xF0) != 0;
}
