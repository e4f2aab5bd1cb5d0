// TQVXWildcardProcessor: finds a term holding the wildcards * and ? in a
// stream.
//
// A match begins right after a separator character (or at the start of the
// text) and, with whole words, ends right before one (or at the end of the
// text). ? stands for exactly one byte; * for a run inside the current word
// up to where the following literal is found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/Object.h>
#include <qvx/platform/ResourceString.h>

namespace qvx {

class TStream;

enum TQVXWCTokenType : uint8_t { ttConst = 0, ttAnySymbols = 1, ttAnySymbol = 2 };

struct TQVXWCTemplateToken {
  std::string Value;
  TQVXWCTokenType TokenType = ttConst;
};
using PQVXWCTemplateToken = TQVXWCTemplateToken*;
using TQVXWCTemplateTokens = std::vector<TQVXWCTemplateToken>;

extern const TResourceString MSG_MAX_PROCESS_CONST;  // "Dead lock", id 65512

class TQVXWildcardProcessor : public TObject {
public:
  std::string ClassName() const override { return "TQVXWildcardProcessor"; }

  void SetMatchCase(bool Value) { FMatchCase = Value; }

  // The offset of the first byte of the next match from the stream's
  // position, -1 when there is none, 0 for an empty Template. Found receives
  // the matched text; on a non-empty match the stream is left just after it.
  int32_t FindWildcard(const std::string& Template, TStream& Stream, std::string& Found,
                       bool WholeWordsOnly);

  // The offset at which token TokenIndex matched, or -1; EndPos receives the
  // offset just after the last matched byte.
  int32_t InternalFindWildcard(TStream& Stream, const TQVXWCTemplateTokens& Tokens,
                               int32_t TokenIndex, int32_t& EndPos, bool Floating,
                               bool AcrossWords);

private:
  bool FMatchCase = false;
};

}  // namespace qvx
