// TQVXRefine: the component through which an application searches a text or
// a stream with a search expression.
//
// It holds the expression (Template), the three match options and the text
// model (TextModel, platform/TextModel.h), compiles
// the expression on every search (language/ExpressionCompiler.h) into its own
// code segment, and evaluates that code with a fresh TQVXRefineExecuter
// (engine/QVXBaseRefine.h). Compile errors propagate to the caller;
// evaluation errors (a search holding more than MaxHits hits among them)
// make the search answer false, with the reason in LastSearchError.
//
// The refine keeps its own options and expression: it neither reads its
// inherited SearchOptions nor overrides the inherited GetTemplate/SetTemplate
// pair, so SearchString on a refine reads empty. The builder's routines and
// the file search tell the two kinds of component apart for that reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/ParentForm.h>
#include <qvx/platform/Strings.h>
#include <qvx/platform/TextModel.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

class TStream;

class TQVXRefine : public TQVXSearchBaseDlgComponent {
public:
  explicit TQVXRefine(TComponent* AOwner);
  ~TQVXRefine() override;
  std::string ClassName() const override { return "TQVXRefine"; }
  const TPropertyList& PublishedProperties() const override;

  // No setter compiles anything; every search compiles Template afresh.
  int32_t NearestLength() const { return FNearestLength; }
  void SetNearestLength(int32_t Value) { FNearestLength = Value; }
  bool MatchCase() const { return FMatchCase; }
  void SetMatchCase(bool Value) { FMatchCase = Value; }
  bool WholeWordsOnly() const { return FWholeWordsOnly; }
  void SetWholeWordsOnly(bool Value) { FWholeWordsOnly = Value; }
  // Every term's hit must be a whole line (grep's -x); not published.
  bool WholeLinesOnly() const { return FWholeLinesOnly; }
  void SetWholeLinesOnly(bool Value) { FWholeLinesOnly = Value; }
  // The most hits a search may hold at once (the executor's MaxHits:
  // offsets in its lists, a hit counted once with its detail; by default
  // QVXKTDefaultMaxHits, 64 Mi). A search that would hold more answers false
  // with LastSearchError saying so. SetMaxHits raises EConvertError below 0.
  int64_t MaxHits() const { return FMaxHits; }
  void SetMaxHits(int64_t Value);
  // How the expression's and the text's bytes are read: "UTF-8" (the
  // default) or the name of a single-byte character set. Under UTF-8 the
  // expression keeps its terms as typed and the searches fold both the
  // terms and the text (Unicode simple case folding) with MatchCase off;
  // under a single-byte model the expression and the text are upper-cased
  // as they always were. SetTextModel raises EConvertError for a name that
  // is neither (QVXKTTextKindOf), keeping the model it had.
  const std::string& TextModel() const { return FTextModel; }
  void SetTextModel(const std::string& Value);
  TQVXKTTextKind TextKind() const { return FTextKind; }
  const TQVXSearchTemplate& Template() const { return FTemplate; }
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#endif
  // Taken by value on purpose: this setter hides the inherited virtual
  // SetTemplate(const TQVXSearchTemplate&) instead of overriding it, so that
  // the inherited SearchString stays apart from Template.
  void SetTemplate(TQVXSearchTemplate Value) {
    if (Value != FTemplate) FTemplate = std::move(Value);
  }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

  // The code of the last ParseTemplate (empty after a failed one) and its
  // messages (one line after a syntax error, none after success). Never null.
  TSegment* Code() const { return FCode.get(); }
  TStringList* Messages() const { return FMessages.get(); }
  // Milliseconds taken by the last completed ParseTemplate and by the
  // evaluation part of the last completed search.
  uint32_t ParseTime() const { return FParseTime; }
  uint32_t SearchTime() const { return FSearchTime; }

  // What made the last search's evaluation fail, or empty when it ran to its
  // end (or had no code to run). The searches answer false on such a
  // failure; this tells a caller that wants to know "not found" from "could
  // not search".
  const std::string& LastSearchError() const { return FLastSearchError; }

  // Compiles Text (not Template) into Code: true when Text is a well-formed
  // search expression. With MatchCase off under a single-byte model Text is
  // upper-cased first; under UTF-8 it is compiled as it stands.
  bool ParseTemplate(const std::string& Text);

  // Compile Template and evaluate it against Text. Under a single-byte model
  // with MatchCase off the text is upper-cased as the expression is, and
  // ends at its first NUL; under UTF-8 the text is searched whole as it
  // stands, the searches folding it themselves.
  // Without a detail list to fill, the evaluation stops as soon as the
  // answer is known (the executor's DecideOnly): the same answer, found
  // without holding every hit.
  bool SearchTemplate(const std::string& Text);
  // Detail receives the detail list only when the evaluation ran to its end;
  // otherwise it keeps what the caller passed in.
  bool SearchTemplateEx(const std::string& Text, TQVXRefineDetail& Detail);
  // The stream is searched from its start whatever its position, and its
  // bytes are not upper-cased: with MatchCase off the term searches fold
  // what they read (only a..z under a single-byte model).
  bool SearchTemplateInStream(TStream& Stream, TQVXRefineDetail& Detail);
  // The answer alone, found as SearchTemplate finds it.
  bool SearchTemplateInStream(TStream& Stream);

  // Opens the visual search builder on Template, MatchCase and WholeWordsOnly;
  // true when the user confirmed (the new values are then in the component).
  // Form is the window it opens over, or none; X and Y place it (-1: where
  // it was designed). The builder is the dialog hook's (below): a program
  // that links qvx::builder has it installed. Without one this raises
  // Exception, saying that no dialog is available.
  bool ShowDialog(TParentForm Form, int32_t X, int32_t Y);

private:
  bool SearchText(const std::string& Text, TQVXRefineDetail* Detail);
  bool PrepareTerms();
  bool Evaluate(TStream& Stream, TQVXRefineDetail* Detail);

  int32_t FNearestLength = TQVXSearchOptions::DefaultNearestLength;
  bool FMatchCase = false;
  bool FWholeWordsOnly = false;
  bool FWholeLinesOnly = false;
  int64_t FMaxHits = QVXKTDefaultMaxHits;
  std::string FTextModel = QVXKTUtf8TextModel;
  TQVXKTTextKind FTextKind = TQVXKTTextKind::Utf8;
  TQVXSearchTemplate FTemplate;
  std::unique_ptr<TSegment> FCode;
  std::unique_ptr<TStringList> FMessages;
  uint32_t FParseTime = 0;
  uint32_t FSearchTime = 0;
  std::string FLastSearchError;
};

// What opens the visual search builder for ShowDialog: a refine, the window
// it opens over, and the position, to the answer ShowDialog gives. The
// builder library installs its own when it is linked in; a host may put
// another in its place. Returns the hook it replaces.
using TQVXKTBuilderDialogHook = std::function<bool(TQVXRefine& Refine, TParentForm Form, int32_t X, int32_t Y)>;
TQVXKTBuilderDialogHook QVXKTSetBuilderDialogHook(TQVXKTBuilderDialogHook Hook);

}  // namespace qvx
