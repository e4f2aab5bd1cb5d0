// What the fuzz targets share: reading their input as a few option bytes
// and separated parts, and failing loudly when a promise is broken.
//
// A target asserts only what the contracts of the units it drives promise;
// a broken promise prints what was broken to standard error and traps, so
// that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qvx::fuzz {

[[noreturn]] inline void Broken(const std::string& What) {
  std::fprintf(stderr, "broken promise: %s\n", What.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

inline void Require(bool Holds, const std::string& What) {
  if (!Holds) Broken(What);
}

// The fuzzer's input, consumed from the front: option bytes first (0 once
// the input is used up), then the parts.
class TInput {
public:
  TInput(const uint8_t* Data, size_t Size) : FRest(reinterpret_cast<const char*>(Data), Size) {}

  uint8_t Byte() {
    if (FRest.empty()) return 0;
    const uint8_t B = static_cast<uint8_t>(FRest.front());
    FRest.remove_prefix(1);
    return B;
  }
  int16_t Int16() {
    const uint8_t Low = Byte();
    return static_cast<int16_t>(static_cast<uint16_t>(Low | (Byte() << 8)));
  }
  // Up to the next Separator byte (which is dropped), or all that is left.
  std::string Part(char Separator) {
    const size_t At = FRest.find(Separator);
    std::string P(FRest.substr(0, At));
    FRest.remove_prefix(At == std::string_view::npos ? FRest.size() : At + 1);
    return P;
  }
  std::string Rest() {
    std::string R(FRest);
    FRest = {};
    return R;
  }

private:
  std::string_view FRest;
};

}  // namespace qvx::fuzz
