// New contact identifiers: the product of two draws of 0 to 32767 from the C library's
// generator (seeded at start-up), and a batch of them drawn ahead on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TaskThreads;

// A draw, drawn again while `taken` holds for it.
std::int32_t drawNewContactId(const std::function<bool(std::int32_t)>& taken);

// Draws on a thread other than the one seeded at start-up. The C library of some systems
// keeps a generator for each thread, which starts from the same seed in every run; a thread
// that draws ids therefore seeds its own from seedForAnotherThread(), drawn by the thread
// that starts it, with seedThisThread().
unsigned seedForAnotherThread();
void seedThisThread(unsigned seed);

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

  private:
    void waitForDrawing();

    std::vector<std::int32_t> drawn_;
    std::size_t expected_ = 0;
    // Declared last, so that the thread is waited for before what it writes goes.
    std::unique_ptr<TaskThreads> drawing_;
};
