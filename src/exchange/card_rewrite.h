// One card of a shared folder rewritten while another program (vdirsyncer) may write it too:
// it takes no lock, so the card is looked at again right before the rename, and merged
// again from what it then holds when it was written meanwhile. Nothing another program
// wrote is renamed away unseen.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "system/durable_file.h"

// A card file as read: its identity when it was read, and its bytes.
struct CardFile {
    FileIdentity identity;
    std::string bytes;
};

// What the caller makes of the card as it now is.
struct CardMerge {
    enum Kind {
        Write,           // `bytes` are to replace the card
        NothingToWrite,  // the card holds what it should already
        GiveUp,          // the card is no longer one to write (its UID changed, say)
    };
    Kind kind = NothingToWrite;
    std::string bytes;
};
using CardMerger = std::function<CardMerge(const CardFile& now)>;

struct CardRewrite {
    enum Outcome {
        Written,         // `now` is the file written: its identity and the bytes written
        NothingToWrite,  // `now` is the file as last read, left as it was
        GaveUp,          // the same, the merge gave up on it
        Gone,            // the file went away meanwhile; nothing was written
        Failed,          // `why` says why; the file is as another program left it
    };
    Outcome outcome = Failed;
    CardFile now;
    std::string why;
    std::size_t merges = 0;  // how often `merge` was asked
};

// Hands `seen`, the card `name` of `folder` as the caller read it, to `merge`, and writes
// what it gives through a temporary renamed over the name, but only while the file is still
// the one `merge` was handed (replaceFolderFileIfStill); when it changed meanwhile, it is
// read again and handed to `merge` again, up to a few times, and then it fails.
CardRewrite rewriteCard(const std::string& folder, const std::string& name, CardFile seen,
                        const CardMerger& merge);
