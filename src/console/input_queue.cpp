// Keys and lines from the one queue of input bytes.
#include "console/input_queue.h"

#include "console/vt_sequences.h"

std::string_view queuedInput(const InputQueue& queue) {
    return std::string_view(queue.bytes).substr(queue.front);
}

void takeQueuedInput(InputQueue& queue, std::size_t count) {
    queue.front += count;
    if (queue.front == queue.bytes.size()) {
        queue.bytes.clear();
        queue.front = 0;
    } else if (queue.front > 4096 && queue.front * 2 > queue.bytes.size()) {
        // A long paste taken bit by bit: what is taken goes, now and then, not at every key.
        queue.bytes.erase(0, queue.front);
        queue.front = 0;
    }
}

KeyPress readQueuedKey(InputQueue& queue, FillInputQueue fill) {
    for (;;) {
        if (queuedInput(queue).empty()) {
            if (queue.ended) {
                return {NO_KEY_PREFIX, KEY_INPUT_ENDED};
            }
            switch (fill(queue.bytes, WAIT_FOR_EVER, true)) {
                case InputWait::Arrived:
                    break;
                case InputWait::WokenUp:
                    return {NO_KEY_PREFIX, KEY_SCREEN_CHANGED};
                case InputWait::Ended:
                case InputWait::TimedOut:
                    queue.ended = true;
                    return {NO_KEY_PREFIX, KEY_INPUT_ENDED};
            }
        }
        KeyDecoding decoding =
            decodeNextKey(queuedInput(queue), queue.ended, queue.skippingSequence);
        while (!decoding.complete) {
            // The start of an escape sequence: the rest of it follows at once, or the
            // bytes so far were keys of their own (a lone Esc).
            const InputWait wait = fill(queue.bytes, ESCAPE_WAIT_MS, false);
            if (wait == InputWait::Ended) {
                queue.ended = true;
            }
            decoding = decodeNextKey(queuedInput(queue), wait != InputWait::Arrived,
                                     queue.skippingSequence);
        }
        takeQueuedInput(queue, decoding.used);
        if (decoding.codeCount == 0) {
            continue;  // a sequence of a key no screen knows, or too long for one: dropped
        }
        if (decoding.codeCount == 2) {
            return {decoding.codes[0], decoding.codes[1]};
        }
        return {NO_KEY_PREFIX, decoding.codes[0]};
    }
}

std::string readQueuedLine(InputQueue& queue, FillInputQueue fill) {
    for (;;) {
        const std::string_view queued = queuedInput(queue);
        const std::size_t lineEnd = queued.find('\n');
        if (lineEnd != std::string_view::npos || (queue.ended && !queued.empty())) {
            const std::size_t length =
                lineEnd == std::string_view::npos ? queued.size() : lineEnd + 1;
            std::string line(queued.substr(0, length));
            takeQueuedInput(queue, length);
            if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
                line.erase(line.size() - 2, 1);
            }
            return line;
        }
        if (queue.ended) {
            return {};
        }
        if (fill(queue.bytes, WAIT_FOR_EVER, false) != InputWait::Arrived) {
            queue.ended = true;
        }
    }
}
