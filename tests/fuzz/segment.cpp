// TSegment::Load of arbitrary bytes, the saved form of what it loaded, and
// every reader of the loaded code: the check of runtime/CodeFold.h, the
// folds over it (the counted terms, the some-line expression, the trigram
// prefilter) and the executor running it.
//
// Input: a stored code segment (a list of the binary filer), then the text
// the code runs on (what follows the list; at most 256 bytes of it).
//
// Promised: Load answers true or false and never fails otherwise; a segment
// that loaded saves, and what it saves loads back into a segment that saves
// the very same bytes. The check accepts the code or raises ECodeError, and
// every reader agrees with it: on code the check refuses each raises
// ECodeError with the check's very message, on code it accepts none raises
// ECodeError. Running any loaded code on a text, with or without
// DecideOnly, over a string or a stream, under UTF-8 or a single-byte
// model, answers or raises one of the library's exceptions; it never
// crashes. Under UTF-8 with whole words, accepted code gives the same
// detail over the string as over a stream that is no memory stream, and
// every hit of a plain or literal term begins and ends at character
// boundaries with no word character just outside it. Regex terms (opcodes
// 6 and 7) run under both libraries, their hits the same over either
// stream.
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/index/internal/IndexStore.h>
#include <qvx/index/internal/TrigramQuery.h>
#include <qvx/language/CountedTerms.h>
#include <qvx/language/SomeLineExpression.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/CodeFold.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>
#include <qvx/runtime/Segment.h>

#include "FuzzSupport.h"
#include "engine/EngineTestSupport.h"

using namespace qvx;
using qvx::fuzz::Require;

namespace {

std::string Saved(const TSegment& S, bool& Ok) {
  TMemoryStream Out;
  TWriter W(Out);
  Ok = S.Save(W);
  return Out.DataString();
}

// What the check says of Code: empty when it accepts it, else its message.
std::string Refusal(const TSegment& Code) {
  try {
    QVXKTCheckCode(Code);
  } catch (const ECodeError& E) {
    Require(*E.what() != '\0', "the check refuses code with an empty message");
    return E.what();
  }
  return {};
}

// Runs Read on the code and requires that it raises ECodeError with the
// check's message exactly when the check refuses the code; any other
// library exception passes.
template <class F>
void Agrees(const std::string& Refused, const char* Reader, F&& Read) {
  bool Raised = false;
  try {
    Read();
  } catch (const ECodeError& E) {
    Raised = true;
    Require(!Refused.empty(), std::string(Reader) + " refuses code the check accepts");
    Require(Refused == E.what(), std::string(Reader) + " refuses code with another message");
  } catch (const Exception&) {
    Require(Refused.empty(), std::string(Reader) + " raises another error on code the check refuses");
    return;
  }
  if (!Raised) Require(Refused.empty(), std::string(Reader) + " reads code the check refuses");
}

void Execute(const TSegment& Code, const std::string& Refused, const std::string& Text, bool DecideOnly, bool ByStream,
             TQVXKTTextKind Kind) {
  TQVXRefineExecuter E;
  E.DecideOnly = DecideOnly;
  E.TextKind = Kind;
  E.NearestLength = static_cast<int32_t>(Text.size() % 17);
  Agrees(Refused, "the executor", [&] {
    if (ByStream) {
      TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
      E.ExecuteCodeByStream(Code, Stream);
    } else {
      E.ExecuteCode(Code, Text);
    }
  });
}

bool BeginsCharacter(const std::string& Text, int64_t At) {
  return At >= static_cast<int64_t>(Text.size()) || QVXKTUtf8CharStart(Text, static_cast<size_t>(At)) == size_t(At);
}

// Whole words under UTF-8, over the string and over a byte stream.
void WholeWordsInUtf8(const TSegment& Code, const std::string& Text) {
  TQVXRefineExecuter E;
  E.WholeWordsOnly = true;
  E.MatchCase = (Text.size() & 1) != 0;
  E.NearestLength = static_cast<int32_t>(Text.size() % 17);
  TQVXRefineDetail InString;
  bool Answer = false;
  try {
    Answer = E.ExecuteCode(Code, Text);
    InString = E.Detail;
  } catch (const Exception&) {
    return;
  }
  qvx::testing::TByteStream Stream(Text);
  bool StreamAnswer = false;
  try {
    StreamAnswer = E.ExecuteCodeByStream(Code, Stream);
  } catch (const Exception&) {
    Require(false, "the stream search raises where the string search answers");
  }
  Require(Answer == StreamAnswer && InString == E.Detail, "the string and the stream search differ under UTF-8");
  for (const TQVXRefineDetailItem& Item : InString) {
    // A regex matches what its pattern says, a byte (\C) too.
    if (Item.Wildcard() || Item.Regex) continue;
    for (const TQVXRefineDetailPositionItem& Hit : Item.Positions) {
      const int64_t End = Hit.Position + Hit.Length;
      Require(BeginsCharacter(Text, Hit.Position) && BeginsCharacter(Text, End), "a whole-word hit splits a character");
      if (End < static_cast<int64_t>(Text.size()))
        Require(!QVXKTIsWordChar(QVXKTDecodeUtf8(Text, static_cast<size_t>(End)).Code),
                "a whole-word hit runs on into a word");
      if (Hit.Position > 0) {
        const size_t Before = QVXKTUtf8CharStart(Text, static_cast<size_t>(Hit.Position - 1));
        Require(!QVXKTIsWordChar(QVXKTDecodeUtf8(Text, Before).Code), "a whole-word hit follows a word character");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TReadOnlyMemoryStream In(reinterpret_cast<const char*>(Data), static_cast<int64_t>(Size));
  TReader R(In);
  TSegment Loaded;
  const bool Complete = Loaded.Load(R);
  const int64_t End = Complete ? In.Position() : static_cast<int64_t>(Size);
  const std::string Text(reinterpret_cast<const char*>(Data) + End,
                         static_cast<size_t>(std::min<int64_t>(256, static_cast<int64_t>(Size) - End)));

  if (Complete) {
    bool SavedOk = false;
    const std::string First = Saved(Loaded, SavedOk);
    Require(SavedOk, "a loaded segment does not save");
    TReadOnlyMemoryStream Back(First.data(), static_cast<int64_t>(First.size()));
    TReader BR(Back);
    TSegment Again;
    Require(Again.Load(BR), "a saved segment does not load");
    Require(Back.Position() == Back.Size(), "loading a saved segment leaves bytes unread");
    Require(Again.Count() == Loaded.Count(), "a saved segment loads back with another count");
    const std::string Second = Saved(Again, SavedOk);
    Require(SavedOk && Second == First, "save, load and save again gives other bytes");
  }

  // Partly loaded code is read too: it is what a caller holds after a failed
  // Load.
  const std::string Refused = Refusal(Loaded);
  Agrees(Refused, "the term counter", [&] {
    int32_t Terms = 0;
    for (int32_t I = 0; I < Loaded.Count(); ++I) {
      const int32_t* Opcode = std::get_if<int32_t>(Loaded.CodeAt(I));
      if (Opcode != nullptr && QVXKTIsTermOpcode(*Opcode)) {
        ++Terms;
        ++I;  // its text
      }
    }
    Require(QVXKTCountedTerms(Loaded).size() == static_cast<size_t>(Terms), "a flag for other than every term");
  });
  Agrees(Refused, "the some-line expression", [&] { QVXKTSomeLineExpression(Loaded); });
  Agrees(Refused, "the trigram prefilter", [&] { QVXKTTrigramQueryOf(Loaded); });
  for (TQVXKTTextKind Kind : {TQVXKTTextKind::Utf8, TQVXKTTextKind::SingleByte})
    for (bool DecideOnly : {false, true})
      for (bool ByStream : {false, true}) Execute(Loaded, Refused, Text, DecideOnly, ByStream, Kind);
  if (Refused.empty()) WholeWordsInUtf8(Loaded, Text);
  return 0;
}
