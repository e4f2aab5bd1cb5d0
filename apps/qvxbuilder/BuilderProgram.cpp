/*
 * Turns the command line into a BuilderOptions and runs the dialog once on it, answering an exit
 * status and the text to print. Malformed arguments leave ParseOptions as a UsageError, while an
 * exception from the dialog comes back from RunBuilder as ExitError with its message in Err.
 * RunBuilder loads the expression and options into a refine object, shows the dialog on it and
 * reads the result back from it. For a screenshot, a callback renders the form and closes it.
 */
#include "BuilderProgram.h"

#include <exception>
#include <string_view>

#include <QCoreApplication>
#include <QPixmap>
#include <QBuffer>
#include <QByteArray>
#include <QTimer>

#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/AtomicFile.h>

namespace qvxbuilder {

namespace {

// The nine dialog options occupy bits 0 to 8.
constexpr unsigned long AllDialogOptions = 0x1FF;

// Takes the set with or without its prefix: 0x153 and 153 give the same value. A lone 0x keeps its
// x, since the prefix is stripped only when something follows it, and is then refused as a
// non-digit.
uint16_t ParseOptionSet(const std::string& Text) {
  std::string Digits = Text;
  if (Digits.size() > 2 && Digits[0] == '0' && (Digits[1] == 'x' || Digits[1] == 'X')) Digits = Digits.substr(2);
  if (Digits.empty() || Digits.size() > 4 || Digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--options needs a hexadecimal set value such as 0x153, not '" + Text + "'");
  // One to four hexadecimal digits reach this point, so stoul cannot fail and the value fits
  // uint16_t. 0x200 sets bit 9, outside the mask, and is refused below.
  const unsigned long Value = std::stoul(Digits, nullptr, 16);
  if (Value & ~AllDialogOptions)
    throw UsageError("--options " + Text + " names options that do not exist (the set is at most 0x1FF)");
  return static_cast<uint16_t>(Value);
}

// The match options' short flags, as qvxgrep spells them (-s match case,
// -i either case, -w whole words), and -c, this program's first spelling of
// match case, which scripts written for it still use. They bundle: -sw.
constexpr const char* MatchFlags = "siwc";

// Expects a bundle ParseOptions has checked against MatchFlags; a letter added there but not here
// would be accepted and do nothing. Letters apply from left to right, so -si leaves MatchCase
// false and -is leaves it true.
void SetMatchFlags(const std::string& Bundle, BuilderOptions& O) {
  for (size_t I = 1; I < Bundle.size(); ++I) {
    const char Flag = Bundle[I];
    if (Flag == 's' || Flag == 'c') O.MatchCase = true;
    if (Flag == 'i') O.MatchCase = false;
    if (Flag == 'w') O.WholeWords = true;
  }
}

}  // namespace

std::string MatchOptionFlags(bool MatchCase, bool WholeWords) {
  std::string Flags;
  if (MatchCase) Flags = "-s";
  if (WholeWords) Flags += Flags.empty() ? "-w" : " -w";
  return Flags;
}

// Help and Version are only recorded and parsing goes on, so a malformed argument after --help
// still throws.
BuilderOptions ParseOptions(const std::vector<std::string>& Args) {
  BuilderOptions O;
  // Kept apart from O.Expression because an empty argument counts as an expression too: a second
  // operand after it is still refused.
  bool HaveExpression = false;
  bool OptionsEnded = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    auto Value = [&](const char* Name) -> const std::string& {
      if (I + 1 >= Args.size()) throw UsageError(std::string(Name) + " needs a value");
      return Args[++I];
    };
    if (!OptionsEnded && A.size() > 1 && A[0] == '-') {
      if (A == "--")
        OptionsEnded = true;
      else if (A == "-h" || A == "--help")
        O.Help = true;
      else if (A == "--version")
        O.Version = true;
      else if (A == "--extended")
        O.Extended = true;
      else if (A == "--options")
        O.DialogOptions = ParseOptionSet(Value("--options"));
      else if (A == "--case-sensitive" || A == "--match-case")
        O.MatchCase = true;
      else if (A == "--ignore-case")
        O.MatchCase = false;
      else if (A == "--whole-words")
        O.WholeWords = true;
      else if (A == "--no-whole-words")
        O.WholeWords = false;
      else if (A == "--screenshot") {
        O.Screenshot = Value("--screenshot");
        // RunBuilder reads an empty name as no screenshot wanted, and would leave the dialog open
        // for the user.
        if (O.Screenshot.empty()) throw UsageError("--screenshot needs a file name");
      } else if (A[1] != '-') {
        // A bundle names the flag it cannot take, which may not be its first.
        const size_t Bad = A.find_first_not_of(MatchFlags, 1);
        // For -sxw, Bad is 2 and the message names -x in -sxw; for -x alone the bundle is left
        // out.
        if (Bad != std::string::npos)
          throw UsageError("unknown option -" + A.substr(Bad, 1) + (A.size() > 2 ? " in " + A : std::string()));
        SetMatchFlags(A, O);
      } else
        throw UsageError("unknown option " + A);
      continue;
    }
    if (HaveExpression) throw UsageError("more than one EXPRESSION (quote an expression that holds blanks)");
    O.Expression = A;
    HaveExpression = true;
  }
  return O;
}

std::string UsageText() {
  return "usage: qvxbuilder [OPTIONS] [EXPRESSION]\n"
         "Opens the visual search builder on EXPRESSION. On OK prints the confirmed\n"
         "expression on one line and the match options it was left with on the\n"
         "next, as qvxgrep reads them (-s, -w, both, or an empty line), and exits 0;\n"
         "on Cancel exits 1; on an error exits 2.\n"
         "\n"
         "  --extended         open the extended interface (the tree editor)\n"
         "  --options HEX      the whole set of dialog options (default 0x153)\n"
         "  -s, --case-sensitive, --match-case\n"
         "                     start with Match case checked (-c is the old spelling)\n"
         "  -i, --ignore-case  start with Match case clear (the default)\n"
         "  -w, --whole-words  start with Whole words checked\n"
         "  --no-whole-words   start with Whole words clear (the default)\n"
         "  --screenshot FILE  render the dialog, with its tree built from\n"
         "                     EXPRESSION, to the PNG file FILE and exit 0\n"
         "  -h, --help         this text\n"
         "  --version          the version\n";
}

int RunBuilder(const BuilderOptions& O, std::string& Out, std::string& Err) {
  qvx::TQVXRefine Refine(nullptr);
  Refine.SetTemplate(O.Expression);
  Refine.SetMatchCase(O.MatchCase);
  Refine.SetWholeWordsOnly(O.WholeWords);
  auto Options = qvx::TQVXKTDialogOptions::FromBits(O.DialogOptions);
  // Applied after the whole line is parsed, so --extended holds whether it stands before or after
  // --options.
  if (O.Extended) Options.Exclude(qvx::vboSimpleInterface);
  Refine.SetDlgBuilderOptions(Options);

  // The callbacks write these three by reference while ShowDialog runs, so they must stay in scope
  // until it returns.
  bool Shot = false;
  bool Saved = false;
  std::string Why;
  if (!O.Screenshot.empty()) {
    Refine.OnDlgCustomize = [&](qvx::TObject* Sender) {
      auto* Form = dynamic_cast<qvx::TQVXRVEForm*>(Sender);
      if (!Form) return;
      // Once the dialog is up: the tree the timer would build, then the picture.
      QTimer::singleShot(0, Form, [&, Form] {
        Form->UpdateTimer->stop();
        Form->BuildVE(Form->SearchText());
        // Lets pending layout and paint events for the new tree run before the form is grabbed.
        QCoreApplication::processEvents();
        Shot = true;
        // Written as every file the project writes: beside the file and
        // renamed over it, so that a failed write leaves any old picture
        // whole, and never in the place of a FIFO or a device.
        QByteArray Png;
        QBuffer Buffer(&Png);
        // The picture is encoded in memory first. If that fails the file is not touched, and Why
        // stays empty, so the message gives no reason.
        Saved = Buffer.open(QIODevice::WriteOnly) && Form->grab().save(&Buffer, "PNG");
        if (Saved) {
          try {
            qvx::QVXKTWriteFileAtomically(O.Screenshot,
                                          std::string_view(Png.constData(), static_cast<size_t>(Png.size())));
          } catch (const qvx::EFileWriteError& E) {
            Saved = false;
            Why = E.Reason();
          }
        }
        // Closes the dialog as a cancel, which is why Shot is tested before Confirmed below: a
        // written screenshot would otherwise exit 1.
        Form->done(qvx::mrCancel);
      });
    };
  }

  bool Confirmed = false;
  try {
    Confirmed = Refine.ShowDialog(nullptr, -1, -1);
  } catch (const std::exception& Error) {
    Err = Error.what();
    return ExitError;
  }
  if (Shot) {
    if (Saved) return ExitConfirmed;
    Err = "cannot write the screenshot to " + O.Screenshot + (Why.empty() ? "" : ": " + Why);
    return ExitError;
  }
  if (!Confirmed) return ExitCancelled;
  Out = Refine.Template() + "\n" + MatchOptionFlags(Refine.MatchCase(), Refine.WholeWordsOnly()) + "\n";
  return ExitConfirmed;
}

}  // namespace qvxbuilder
