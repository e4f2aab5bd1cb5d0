#include <qvx/engine/QVXRefineUnit.h>

#include <cstring>
#include <string>
#include <exception>
#include <variant>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/RegexTerm.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/HookSlot.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/TickCount.h>

namespace qvx {

namespace {

// A literal's or a regex's * and ? are no wildcards.
bool HasWildcardTerm(const TSegment& Code) {
  for (int32_t I = 0; I + 1 < Code.Count(); ++I) {
    const auto* Opcode = std::get_if<int32_t>(Code.CodeAt(I));
    const auto* Term = std::get_if<std::string>(Code.CodeAt(I + 1));
    if (Opcode != nullptr && *Opcode == QVX_OP_TERM && Term != nullptr && QVXKTIsWildcardTerm(*Term)) return true;
  }
  return false;
}

// True when the locale's upper-casing of a text changes nothing beyond what
// the term searches fold in the text themselves (a..z and nothing else).
// Asked of QVXKTWUpperCase itself, on every byte, so that the answer follows
// the process's locale as it is at the moment of the search.
bool UpperCaseOnlyFoldsAsciiLetters() {
  static const std::string AllBytes = [] {
    std::string S;
    for (int C = 1; C < 256; ++C) S += static_cast<char>(C);
    return S;
  }();
  const std::string Upper = QVXKTWUpperCase(AllBytes);
  if (Upper.size() != AllBytes.size()) return false;
  for (size_t I = 0; I < AllBytes.size(); ++I)
    if (Upper[I] != QVXKTUpperChar(AllBytes[I])) return false;
  return true;
}

}  // namespace

TQVXRefine::TQVXRefine(TComponent* AOwner)
    : TQVXSearchBaseDlgComponent(AOwner),
      FCode(std::make_unique<TSegment>()),
      FMessages(std::make_unique<TStringList>()) {}

TQVXRefine::~TQVXRefine() = default;

void TQVXRefine::SetMaxHits(int64_t Value) {
  if (Value < 0) throw EConvertError("MaxHits must be 0 or a number of hits, not " + std::to_string(Value));
  FMaxHits = Value;
}

void TQVXRefine::SetTextModel(const std::string& Value) {
  const TQVXKTTextKind Kind = QVXKTTextKindOf(Value);
  FTextModel = Value;
  FTextKind = Kind;
}

bool TQVXRefine::ParseTemplate(const std::string& Text) {
  const uint32_t Start = GetTickCount();
  FCode->Clear();
  FMessages->Clear();
  // A compile error (as opposed to a syntax error, which is an answer)
  // leaves through here and keeps the previous ParseTime.
  bool Result = CompileSearchExpression(Text, *FCode, FMessages.get(), FTextKind);
  if (Result) Result = PrepareTerms();
  FParseTime = GetTickCount() - Start;
  return Result;
}

// Under a single-byte model with match case off the plain terms are
// searched upper-cased (as the text is), the regular expressions as
// written, since upper-casing would change their meaning (\w to \W); and
// a regex that does not compile is refused here, as a syntax error is,
// with the library's message.
bool TQVXRefine::PrepareTerms() {
  const bool Upper = !FMatchCase && FTextKind == TQVXKTTextKind::SingleByte;
  for (int32_t At = 0; At + 1 < FCode->Count(); ++At) {
    const int32_t* Opcode = std::get_if<int32_t>(FCode->CodeAt(At));
    const std::string* Term = std::get_if<std::string>(FCode->CodeAt(At + 1));
    if (Opcode == nullptr || Term == nullptr || !QVXKTIsTermOpcode(*Opcode)) continue;
    const TQVXKTTermKind Kind = QVXKTTermKindOf(*Opcode);
    if (QVXKTIsRegexKind(Kind)) {
      const TQVXKTRegexDialect Dialect =
          Kind == TQVXKTTermKind::Perl ? TQVXKTRegexDialect::Pcre : TQVXKTRegexDialect::Re2;
      if (std::string Error = QVXKTRegexError(*Term, {FMatchCase, FTextKind, Dialect}); !Error.empty()) {
        // The message first: the pattern lives in the code cleared next.
        const std::string Message = "regular expression /" + *Term + "/: " + Error;
        FCode->Clear();
        FMessages->Clear();
        FMessages->Add(Message);
        return false;
      }
    } else if (Upper) {
      FCode->SetCode(At + 1, TCodeValue(QVXKTWUpperCase(*Term)));
    }
    ++At;
  }
  return true;
}

bool TQVXRefine::SearchTemplate(const std::string& Text) { return SearchText(Text, nullptr); }

bool TQVXRefine::SearchTemplateEx(const std::string& Text, TQVXRefineDetail& Detail) {
  return SearchText(Text, &Detail);
}

bool TQVXRefine::SearchTemplateInStream(TStream& Stream, TQVXRefineDetail& Detail) {
  ParseTemplate(FTemplate);
  return Evaluate(Stream, &Detail);
}

bool TQVXRefine::SearchTemplateInStream(TStream& Stream) {
  ParseTemplate(FTemplate);
  return Evaluate(Stream, nullptr);
}

bool TQVXRefine::SearchText(const std::string& Text, TQVXRefineDetail* Detail) {
  ParseTemplate(FTemplate);
  // Under UTF-8 the text is searched as it stands. Under a single-byte
  // model with match case off it is searched as its QVXKTWUpperCase form,
  // which ends at the first NUL. Where that form differs from the text only
  // in a..z, which the term searches fold anyway, the text up to its first
  // NUL gives the same answers, offsets and detail as the copy, so the copy
  // is skipped. Wildcard terms report the text they matched, which the copy
  // would show in upper case, so they always get the copy.
  std::string Upper;
  const char* Data = Text.data();
  size_t Size = Text.size();
  if (!FMatchCase && FTextKind == TQVXKTTextKind::SingleByte && FCode->Count() > 0) {
    if (!HasWildcardTerm(*FCode) && UpperCaseOnlyFoldsAsciiLetters()) {
      if (const void* Nul = std::memchr(Data, 0, Size))
        Size = static_cast<size_t>(static_cast<const char*>(Nul) - Data);
    } else {
      Upper = QVXKTWUpperCase(Text);
      Data = Upper.data();
      Size = Upper.size();
    }
  }
  // The executor would copy a string into a memory stream of its own; a
  // read-only view over the text gives the same answers without that copy.
  TReadOnlyMemoryStream Stream(Data, static_cast<int64_t>(Size));
  return Evaluate(Stream, Detail);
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
      Executer.WholeLinesOnly = FWholeLinesOnly;
      Executer.MatchCase = FMatchCase;
      Executer.TextKind = FTextKind;
      Executer.MaxHits = FMaxHits;
      Executer.DecideOnly = Detail == nullptr;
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

namespace {

THookSlot<TQVXKTBuilderDialogHook>& BuilderDialog() {
  static THookSlot<TQVXKTBuilderDialogHook> Instance;
  return Instance;
}

}  // namespace

TQVXKTBuilderDialogHook QVXKTSetBuilderDialogHook(TQVXKTBuilderDialogHook Hook) {
  return BuilderDialog().Set(std::move(Hook));
}

bool TQVXRefine::ShowDialog(TParentForm Form, int32_t X, int32_t Y) {
  const TQVXKTBuilderDialogHook Hook = BuilderDialog().Get();
  if (!Hook)
    throw Exception("No dialog is available: the visual search builder (qvx::builder) is not part of this program");
  return Hook(*this, Form, X, Y);
}

}  // namespace qvx
