// What the vCard reader tells about one part of a longer input, so that the parts of a cut
// input can be read side by side and joined into what one read of the whole would give.
#pragma once

#include <cstddef>
#include <string>

#include "exchange/contact_reading.h"

struct VcardPartEnd {
    // The part's end fell where the reader of the whole input would have gone on with what
    // follows (a quoted-printable value, an AGENT's card or a card nested in this one), not
    // started afresh: the input is not to be cut there.
    bool cutSomething = false;
    std::size_t lines = 0;  // the line feeds the part held
};

// readVcardContactsInPieces over a part that starts at the start of a line, read from
// `source` to its end, in windows of `windowBytes`. Lines are numbered from 1 at the part's
// start. False when `source` failed.
bool readVcardPart(const ByteSource& source, std::size_t windowBytes,
                   const ImportedContactVisitor& visit, ImportReport& report, VcardPartEnd& end);
