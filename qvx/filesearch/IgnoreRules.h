// The rules of one ignore file (".gitignore", ".ignore", ".git/info/exclude"),
// read and matched as git reads and matches them.
//
// Reading (Parse) takes the file's bytes as they are (any bytes; not text in
// any encoding): lines end at "\n", a "\r" before it is dropped, a UTF-8 byte
// order mark at the start is skipped. A blank line and a line beginning with
// "#" hold no rule. Trailing spaces are dropped unless escaped ("\ "). A
// leading "!" negates the rule (it includes again what an earlier rule
// ignored); "\!" and "\#" begin a pattern with "!" or "#". A trailing "/"
// makes the rule match directories only. A "/" at the start or in the middle
// anchors the pattern to the directory holding the file; a pattern without
// one matches the last component of a path at any depth.
//
// The glob: "*" matches any run of bytes but "/", "?" any one byte but "/",
// "[...]" one byte of a class (ranges "a-z", negation "[!...]" or "[^...]",
// the POSIX names "[:alpha:]" and so on; never "/"), "\x" the byte x. A "**"
// followed by "/" matches zero or more directories ("**/x" in every
// directory, "a/**/b" in "a" and below), a "**" at the end matches
// everything ("a/**": everything inside "a"), and any other "**" is a "*".
// The "**" must follow a "/" or the start, and git (further than its
// documentation says) counts as the start the end of the literal text the
// pattern begins with: "a**/b" matches "ab", "ax/b" and "ax/y/b", while in
// "a?**/b" the "**" is a "*".
//
// A line that cannot be a rule is reported as a problem and holds no rule;
// every other line still applies:
// - a line longer than QVXKTMaxIgnoreLine bytes;
// - a pattern whose "[" is never closed, or names no known class: git's
//   matcher gives up on such a pattern, so it matches nothing here either;
// - a pattern ending in a lone "\", which git never matches either.
//
// Matching takes time proportional to the pattern's length times the path's
// at most (never exponential, whatever the pattern); the tests check it
// against a plain byte-by-byte form (tests/support/IgnoreGlobReference.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// What went wrong with an ignore file: a line that holds no rule (Line > 0),
// or a file that could not be read (Errno, Line 0). The file is skipped in
// the second case, the line alone in the first.
struct TQVXKTIgnoreProblem {
  std::string Path;    // the ignore file
  std::string Reason;  // in words: the cause alone
  int Errno = 0;       // the system's error number where a call failed
  int Line = 0;        // the line (from 1), 0 for the whole file
};
// "PATH:LINE: REASON", or "PATH: REASON" for the whole file.
std::string QVXKTIgnoreProblemText(const TQVXKTIgnoreProblem& Problem);

// The longest line read as a rule, in bytes (without its line end).
constexpr size_t QVXKTMaxIgnoreLine = 4096;
// The largest ignore file read; a larger one is a problem and is skipped.
constexpr size_t QVXKTMaxIgnoreFile = 64u << 20;

enum class TQVXKTIgnoreVerdict : uint8_t { None, Ignored, Included };

class TQVXKTIgnoreRules {
public:
  TQVXKTIgnoreRules() = default;
  // The rules of an ignore file holding Bytes; Source names the file in the
  // problems added to Problems.
  static TQVXKTIgnoreRules Parse(std::string_view Bytes, const std::string& Source,
                                 std::vector<TQVXKTIgnoreProblem>& Problems);

  // What the last rule that matches says of RelPath (relative to the
  // directory holding the file, "/"-separated, no leading or trailing "/");
  // None when no rule matches. IsDir: RelPath is a directory.
  TQVXKTIgnoreVerdict Match(std::string_view RelPath, bool IsDir) const;

  bool Empty() const { return FRules.empty(); }
  size_t Size() const { return FRules.size(); }

private:
  using TSet = std::array<uint64_t, 4>;  // 256 bits, one a byte
  // One element of a compiled glob.
  struct TToken {
    // Star: "*" (no "/"); AnySlashes: "**" at the end (anything); AnyDirs, InDirs: "**/" (nothing,
    // or anything that ends in "/"), AnyDirs before its first byte, InDirs after it.
    enum TKind : uint8_t { Byte, AnyByte, Class, Star, AnySlashes, AnyDirs, InDirs } Kind = Byte;
    uint8_t Value = 0;        // Byte: the byte
    uint16_t ClassIndex = 0;  // Class: index into TRule::Classes
  };
  struct TRule {
    std::vector<TToken> Tokens;
    std::vector<TSet> Classes;
    // Literal: the text is Literal; Suffix: "*" then Literal (no "/" in the text);
    // Glob: the tokens decide.
    enum TForm : uint8_t { Literal, Suffix, Glob } Form = Glob;
    std::string Text;
    // Glob: the bytes every text it matches begins and ends with, and a run of them it holds
    // between (the longest), checked before the tokens.
    std::string Head, Tail, Inner;
    bool Negated = false;
    bool DirOnly = false;
    bool Anchored = false;  // matched against the whole RelPath, not its last component
  };

  static bool Matches(const TRule& Rule, std::string_view Text);
  // Which bytes a text the rule matches can end with.
  static TSet LastBytes(const TRule& Rule);

  std::vector<TRule> FRules;
  // For a file of many rules: the rules that can match a text ending in byte
  // B are FByLast[FLastStart[B] .. FLastStart[B + 1]), the last rule first.
  std::vector<uint32_t> FByLast;
  std::vector<uint32_t> FLastStart;
};

}  // namespace qvx
