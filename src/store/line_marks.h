// Where the line feeds and the field separators "|" of the contacts file stand, found for
// 64 bytes at a time so that loading reads each byte once.
#pragma once

#include <cstddef>
#include <cstdint>

// One bit a byte, bit i for the byte at i.
struct LineMarks {
    std::uint64_t lineFeeds;
    std::uint64_t separators;
};

// The marks of the `count` bytes at `bytes` (at most 64; the bits past them are zero), byte
// by byte, on any machine.
LineMarks lineMarksPortable(const char* bytes, std::size_t count);

// The same for 64 bytes, sixteen at a time where the machine has vector instructions, byte
// by byte elsewhere.
LineMarks lineMarksOf64(const char* bytes);

// Whether lineMarksOf64 uses vector instructions on this machine.
bool lineMarksAreVectorised();
