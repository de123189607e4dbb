// Colour numbers are those of the classic console palette, where bit 0 is blue and bit 2
// red; terminal colour numbers have red in bit 0 and blue in bit 2.
#include "console/posix/vt_colors.h"

#include <string>

#include "console/console.h"

namespace {

int terminalColour(int paletteColour) {
    const int red = (paletteColour >> 2) & 1;
    const int green = (paletteColour >> 1) & 1;
    const int blue = paletteColour & 1;
    return red | (green << 1) | (blue << 2);
}

}  // namespace

std::string sgrForAttribute(int attribute) {
    const int f = attribute & 0x0F;
    const int b = (attribute >> 4) & 0x0F;
    const int fgCode = (f >= 8 ? 90 : 30) + terminalColour(f & 7);
    const int bgCode = (b >= 8 ? 100 : 40) + terminalColour(b & 7);
    return "\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

std::string sgrWithoutColors(int attribute) {
    return drawnInReverseVideo(attribute) ? "\x1b[7m" : "\x1b[27m";
}
