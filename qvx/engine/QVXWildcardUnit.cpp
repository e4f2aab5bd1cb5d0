/*
 * Splits a wildcard term into tokens and hands them to the matcher. FindWildcard matches through a
 * compiled plan kept between calls; InternalFindWildcard passes the caller's tokens straight on
 * and leaves that plan alone.
 */
#include <qvx/engine/QVXWildcardUnit.h>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/internal/WildcardMatcher.h>
#include <qvx/language/WildcardTerm.h>

namespace qvx {

TQVXWCTemplateTokens TQVXWildcardProcessor::Tokenize(const std::string& Template, bool WholeWordsOnly) {
  TQVXWCTemplateTokens Tokens{{std::string(), ttSeparator}};
  std::string Pending;
  // Skipping an empty piece keeps adjacent wildcards free of empty literals: with whole words,
  // "ab*?" gives separator, "ab", "*", "$", separator.
  auto Flush = [&] {
    if (!Pending.empty()) Tokens.push_back({std::move(Pending), ttConst});
    // A moved-from string has an unspecified value, so it is emptied before reuse.
    Pending.clear();
  };
  for (char C : Template) {
    if (C == QVXKT_WILDCARD_ANY) {
      Flush();
      Tokens.push_back({"*", ttAnySymbols});
    } else if (C == QVXKT_WILDCARD_ONE) {
      Flush();
      Tokens.push_back({"$", ttAnySymbol});
    } else {
      Pending += C;
    }
  }
  Flush();
  if (WholeWordsOnly) Tokens.push_back({std::string(), ttSeparator});
  return Tokens;
}

// Defined here because unique_ptr needs the plan's complete type, which the header only
// forward-declares.
TQVXWildcardProcessor::TQVXWildcardProcessor() = default;
TQVXWildcardProcessor::~TQVXWildcardProcessor() = default;

int64_t TQVXWildcardProcessor::FindWildcard(const std::string& Template, TStream& Stream, std::string& Found,
                                            bool WholeWordsOnly) {
  Found.clear();
  if (Template.empty()) return 0;
  // The setters leave the plan in place, so changed options are noticed here.
  if (!FPlan || FPlanTemplate != Template || !FPlan->Fits(WholeWordsOnly, FMatchCase, FTextKind)) {
    // If building throws, the null plan forces a rebuild next time.
    FPlan.reset();
    FPlan =
        std::make_unique<TQVXKTWildcardPlan>(Tokenize(Template, WholeWordsOnly), WholeWordsOnly, FMatchCase, FTextKind);
    FPlanTemplate = Template;
  }
  return QVXKTWildcardFind(*FPlan, Stream, Found);
}

int64_t TQVXWildcardProcessor::InternalFindWildcard(TStream& Stream, const TQVXWCTemplateTokens& Tokens,
                                                    int32_t TokenIndex, int64_t& EndPos, bool Floating,
                                                    bool AcrossWords) {
  return QVXKTWildcardMatch(Stream, Tokens, TokenIndex, EndPos, Floating, AcrossWords, FMatchCase, FTextKind);
}

}  // namespace qvx
