// New contact identifiers: the product of two draws of 0 to 32767, each from the operating
// system's random source, so that no two runs draw alike; and a batch of them drawn ahead
// on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TaskThreads;

// A draw, drawn again while `taken` holds for it. The random bytes are read from the
// system a batch at a time, for each thread apart: a million draws cost a few hundred
// reads. Where the system gives none, the bytes come from the clocks in nanoseconds, which
// still differ from one run to the next.
std::int32_t drawNewContactId(const std::function<bool(std::int32_t)>& taken);

// What a new contact brings where it brings no id of its own to keep (an imported card
// without a UID of this program's export): the least 32-bit value, which no draw gives.
inline constexpr std::int32_t NO_ID_BROUGHT = std::numeric_limits<std::int32_t>::min();

// The ids of a batch of new contacts, drawn on a thread of their own while the caller does
// other work (an import reads its files), for as many as it expects; more are drawn when it
// takes them if that was too few. They are those drawUnusedContactIds gives: none that
// `contacts` holds, none twice; `contacts` is only read meanwhile and must not change until
// they are taken.
class IdsDrawnAhead {
  public:
    IdsDrawnAhead();
    // Waits for the drawing.
    ~IdsDrawnAhead();
    IdsDrawnAhead(const IdsDrawnAhead&) = delete;
    IdsDrawnAhead& operator=(const IdsDrawnAhead&) = delete;

    // Draws on, once the drawing before has ended, until `more` ids more than expected
    // before are drawn.
    void drawMore(std::size_t more);
    // `count` ids, those drawn ahead first, as they are. Waits for the drawing, throwing
    // again what it threw (std::bad_alloc, say).
    std::vector<std::int32_t> take(std::size_t count);
    // The ids of new contacts of which each may bring the id it had (`brought`, in their
    // order; NO_ID_BROUGHT where it brings none): one keeps the id it brings where no
    // contact of `contacts` and no new contact before it has that id, and every other gets
    // a drawn one that neither `contacts` nor any of them has. When any id is brought, one
    // pass over `contacts` more than take.
    std::vector<std::int32_t> takeFor(std::vector<std::int32_t> brought);

  private:
    void waitForDrawing();

    std::vector<std::int32_t> drawn_;
    std::size_t expected_ = 0;
    // Declared last, so that the thread is waited for before what it writes goes.
    std::unique_ptr<TaskThreads> drawing_;
};
