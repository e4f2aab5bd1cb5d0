/*
 * Runs one search expression against a string or a stream through a single engine object,
 * configured once in the constructor. Each search compiles, evaluates, then checks the engine's
 * error text, in that order, so an Answer is returned only when no step reported a failure.
 */
#include "TextSearch.h"

namespace qvxgrep {

TextSearcher::TextSearcher(const MatchSettings& Settings) {
  FRefine.SetTemplate(Settings.Expression);
  FRefine.SetMatchCase(Settings.MatchCase);
  FRefine.SetWholeWordsOnly(Settings.WholeWords);
  FRefine.SetWholeLinesOnly(Settings.WholeLines);
  FRefine.SetNearestLength(Settings.Near);
  FRefine.SetMaxHits(Settings.MaxHits);
}

std::string ExpressionProblem(qvx::TQVXRefine& Refine, const std::string& Expression) {
  if (Refine.ParseTemplate(Expression)) return {};
  const qvx::TStringList& Messages = *Refine.Messages();
  // The fallback text matters because Compile takes an empty string to mean success.
  return Messages.Count() > 0 ? Messages.Get(0) : "malformed search expression";
}

void TextSearcher::Compile() {
  if (std::string Problem = ExpressionProblem(FRefine, FRefine.Template()); !Problem.empty())
    throw ExpressionError(Problem, FRefine.Template());
}

Answer TextSearcher::SearchText(const std::string& Text, bool WithDetail) {
  // The search itself compiles again; compiling first is what tells a
  // malformed expression (an error) from one that does not hold.
  Compile();
  Answer A;
  A.Result = WithDetail ? FRefine.SearchTemplateEx(Text, A.Detail) : FRefine.SearchTemplate(Text);
  // Result alone cannot tell a failed evaluation from a plain no.
  CheckEvaluation();
  return A;
}

Answer TextSearcher::SearchStream(qvx::TStream& Stream, bool WithDetail) {
  // Throws before the engine is given Stream, so a malformed expression consumes no input.
  Compile();
  Answer A;
  A.Result = WithDetail ? FRefine.SearchTemplateInStream(Stream, A.Detail) : FRefine.SearchTemplateInStream(Stream);
  CheckEvaluation();
  return A;
}

void TextSearcher::CheckEvaluation() const {
  if (!FRefine.LastSearchError().empty()) throw SearchError("the search failed: " + FRefine.LastSearchError());
}

}  // namespace qvxgrep
