// qvxbuilder: the visual search builder as a program of its own. It wires
// the command line (BuilderProgram) to the dialog of qvx::builder.
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include <qvx/builder/QVXQtIntegration.h>

#include "BuilderProgram.h"

namespace {

int Fail(const std::string& Message) {
  std::fprintf(stderr, "qvxbuilder: %s\n", Message.c_str());
  return qvxbuilder::ExitError;
}

int Emit(const std::string& Text, int Status) {
  if (!Text.empty()) std::fwrite(Text.data(), 1, Text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("cannot write to standard output");
  return Status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  qvxbuilder::BuilderOptions Options;
  try {
    Options = qvxbuilder::ParseOptions(Args);
  } catch (const qvxbuilder::UsageError& Error) {
    return Fail(std::string(Error.what()) + "\n" + qvxbuilder::UsageText());
  }
  if (Options.Help) return Emit(qvxbuilder::UsageText(), qvxbuilder::ExitConfirmed);
  if (Options.Version) return Emit("qvxbuilder " QVXBUILDER_VERSION "\n", qvxbuilder::ExitConfirmed);

  // Qt ends the process when it finds no display; say so ourselves first.
  std::string Why;
  if (!qvx::QVXKTGuiAvailable(&Why)) return Fail(Why);
  // Qt sees only the program name: an EXPRESSION after "--" may look like
  // one of Qt's own options.
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("qvxbuilder"));
  qvx::QVXKTInstallQtIntegration();

  std::string Out, Err;
  const int Status = qvxbuilder::RunBuilder(Options, Out, Err);
  if (!Err.empty()) return Fail(Err);
  return Emit(Out, Status);
}
