// rand_s asks the system's generator (RtlGenRandom, which msvcrt loads itself), so the
// program still imports nothing but KERNEL32 and msvcrt.
#define _CRT_RAND_S
#include <stdlib.h>

#include <cstring>

#include "system/random_bytes.h"

bool fillRandomBytes(unsigned char* into, std::size_t size) {
    for (std::size_t done = 0; done < size; done += sizeof(unsigned int)) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) {
            return false;
        }
        const std::size_t left = size - done;
        std::memcpy(into + done, &value, left < sizeof value ? left : sizeof value);
    }
    return true;
}
