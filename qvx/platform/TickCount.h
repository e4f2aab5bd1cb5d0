// The millisecond tick counter: a steady clock as wrapping 32-bit
// milliseconds. Differences are taken in unsigned 32-bit arithmetic.
#pragma once

#include <cstdint>

namespace qvx {

uint32_t GetTickCount();

}  // namespace qvx
