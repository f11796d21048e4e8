// A 32-bit millisecond tick count, which wraps every 49.7 days, extended to 64 bits.
#pragma once

#include <cstdint>

namespace platform {

// `state` holds the wraps seen so far in its high 32 bits and the last tick seen in its low 32
// bits (0 at the start). Returns the next state for the tick `now`, which is also the 64-bit
// count. A tick smaller than the last one means the counter wrapped; the caller must look at
// least once per wrap period for the count to stay right.
constexpr std::uint64_t ExtendTick(std::uint64_t state, std::uint32_t now) {
    std::uint64_t wraps = state >> 32;
    if (now < static_cast<std::uint32_t>(state)) ++wraps;
    return (wraps << 32) | now;
}

}  // namespace platform
