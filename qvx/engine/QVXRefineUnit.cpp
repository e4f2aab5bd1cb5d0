#include <qvx/engine/QVXRefineUnit.h>

#include <exception>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/TickCount.h>

namespace qvx {

TQVXRefine::TQVXRefine(TComponent* AOwner)
    : TQVXSearchBaseDlgComponent(AOwner),
      FCode(std::make_unique<TSegment>()),
      FMessages(std::make_unique<TStringList>()) {}

TQVXRefine::~TQVXRefine() {
  FMessages.reset();
  FCode.reset();
}

bool TQVXRefine::ParseTemplate(const std::string& Text) {
  std::string Upper;
  const std::string* Expression = &Text;
  if (!FMatchCase) {
    Upper = QVXKTWUpperCase(Text);
    Expression = &Upper;
  }
  const uint32_t Start = GetTickCount();
  FCode->Clear();
  FMessages->Clear();
  // A compile error (as opposed to a syntax error, which is an answer)
  // leaves through here and keeps the previous ParseTime.
  const bool Result = CompileSearchExpression(*Expression, *FCode, FMessages.get());
  FParseTime = GetTickCount() - Start;
  return Result;
}

bool TQVXRefine::SearchTemplate(const std::string& Text) {
  ParseTemplate(FTemplate);
  std::string Upper;
  const std::string* Subject = &Text;
  if (!FMatchCase) {
    Upper = QVXKTWUpperCase(Text);
    Subject = &Upper;
  }
  // The executor would copy a string into a memory stream of its own; a
  // read-only view over the text gives the same answers without that copy.
  TReadOnlyMemoryStream Stream(Subject->data(), static_cast<int64_t>(Subject->size()));
  return Evaluate(Stream, nullptr);
}

bool TQVXRefine::SearchTemplateEx(const std::string& Text, TQVXRefineDetail& Detail) {
  ParseTemplate(FTemplate);
  std::string Upper;
  const std::string* Subject = &Text;
  if (!FMatchCase) {
    Upper = QVXKTWUpperCase(Text);
    Subject = &Upper;
  }
  TReadOnlyMemoryStream Stream(Subject->data(), static_cast<int64_t>(Subject->size()));
  return Evaluate(Stream, &Detail);
}

bool TQVXRefine::SearchTemplateInStream(TStream& Stream, TQVXRefineDetail& Detail) {
  ParseTemplate(FTemplate);
  return Evaluate(Stream, &Detail);
}

bool TQVXRefine::Evaluate(TStream& Stream, TQVXRefineDetail* Detail) {
  const uint32_t Start = GetTickCount();
  bool Result = false;
  FLastSearchError.clear();
  if (FCode->Count() > 0) {
    try {
      TQVXRefineExecuter Executer;
      Executer.NearestLength = FNearestLength;
      Executer.WholeWordsOnly = FWholeWordsOnly;
      Executer.MatchCase = FMatchCase;
      Result = Executer.ExecuteCodeByStream(*FCode, Stream);
      if (Detail != nullptr) *Detail = std::move(Executer.Detail);
    } catch (const std::exception& E) {
      // The answer to a search that could not finish is false; the reason is
      // kept for callers that need to tell it from "not found".
      Result = false;
      FLastSearchError = *E.what() != '\0' ? E.what() : "the search failed";
    }
  }
  FSearchTime = GetTickCount() - Start;
  return Result;
}

}  // namespace qvx
