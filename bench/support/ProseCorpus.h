// Benchmark text that reads like prose to a matcher: words of 1 to 10
// random letters, some capitalised, separated by blanks, with a line feed
// about every 72 bytes. The letters are random, so a matcher gets no help
// from a skewed alphabet, and a fixed seed makes every run search the same
// bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qvx::bench {

// Size bytes. With Specials, about one word in SpecialEvery is one of them.
inline std::string ProseCorpus(size_t Size, uint64_t Seed, const std::vector<std::string>& Specials = {},
                               uint64_t SpecialEvery = 0) {
  std::string T;
  T.reserve(Size + 16);
  uint64_t State = Seed;
  auto Next = [&State] {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  };
  size_t LineLength = 0;
  while (T.size() < Size) {
    uint64_t R = Next();
    size_t Length;
    if (SpecialEvery != 0 && !Specials.empty() && R % SpecialEvery == 0) {
      const std::string& Word = Specials[(R >> 10) % Specials.size()];
      T += Word;
      Length = Word.size();
    } else {
      Length = 1 + static_cast<size_t>(R % 10);
      R >>= 8;
      for (size_t I = 0; I < Length; ++I, R >>= 5) {
        char C = static_cast<char>('a' + (R & 31) % 26);
        if (I == 0 && (R & 0x20)) C = static_cast<char>(C - 'a' + 'A');
        T += C;
      }
    }
    LineLength += Length + 1;
    T += LineLength > 72 ? '\n' : ' ';
    if (LineLength > 72) LineLength = 0;
  }
  T.resize(Size);
  return T;
}

// Puts " Term " at a third, at two thirds and near the end of Text.
inline void PlantRareTerm(std::string& Text, const std::string& Term) {
  const size_t Size = Text.size();
  for (size_t At : {Size / 3, 2 * Size / 3, Size - 64}) Text.replace(At, Term.size() + 2, " " + Term + " ");
}

// The 64 MiB of prose with the rare term "zyxwvut" at three places that
// the search benchmarks share, made once per program.
inline const std::string& RareTermCorpus() {
  static const std::string Text = [] {
    std::string T = ProseCorpus(size_t(64) << 20, 0x9E3779B97F4A7C15u);
    PlantRareTerm(T, "zyxwvut");
    return T;
  }();
  return Text;
}

}  // namespace qvx::bench
