/*
 * Runs a loop of merge, conditional write and fresh read. The identity read along with the bytes
 * goes into the next write, so a merge result replaces only the version it was made from. A path
 * that sets no outcome ends as Failed, the default, with `why` filled in and `now` empty.
 */
#include "exchange/card_rewrite.h"

#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/folder_files.h"

namespace {

// vdirsyncer writes a card once a run; one that changes under every try is being written
// by something that will not stop, and is left for the next sync.
constexpr std::size_t MOST_MERGES = 8;

}  // namespace

CardRewrite rewriteCard(const std::string& folder, const std::string& name, CardFile seen,
                        const CardMerger& merge) {
    CardRewrite rewrite;
    const std::string path = pathInDirectory(folder, name);
    while (rewrite.merges < MOST_MERGES) {
        ++rewrite.merges;
        CardMerge merged = merge(seen);
        if (merged.kind != CardMerge::Write) {
            rewrite.outcome = merged.kind == CardMerge::GiveUp ? CardRewrite::GaveUp
                                                               : CardRewrite::NothingToWrite;
            rewrite.now = std::move(seen);
            return rewrite;
        }
        const FolderWrite written =
            replaceFolderFileIfStill(folder, name, merged.bytes, seen.identity);
        if (written.outcome == FolderWrite::Written) {
            rewrite.outcome = CardRewrite::Written;
            rewrite.now = {written.written, std::move(merged.bytes)};
            return rewrite;
        }
        if (written.outcome != FolderWrite::ChangedMeanwhile) {
            rewrite.why = lastFileError().reason;
            return rewrite;
        }
        LargeBytes bytes;
        FileIdentity identity;
        if (!readWholeFile(path, bytes, &identity)) {
            // A failed read counts as Gone only when the name holds no file; otherwise the read
            // error is reported.
            if (!identityOf(path).exists) {
                rewrite.outcome = CardRewrite::Gone;
                return rewrite;
            }
            rewrite.why = lastFileError().reason;
            return rewrite;
        }
        // Identity and bytes must change together: with the old identity, the next write would be
        // checked against a version already replaced.
        seen = {identity, std::string(bytes.view())};
    }
    // Reached when the eighth write also met a changed file; what was read after it is not merged.
    rewrite.why = "it changed under every try to write it";
    return rewrite;
}
