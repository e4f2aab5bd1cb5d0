#include "ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "Options.h"

namespace qvxgrep {

namespace {

std::string Trimmed(const std::string& Line) {
  const size_t First = Line.find_first_not_of(" \t\r");
  if (First == std::string::npos) return {};
  return Line.substr(First, Line.find_last_not_of(" \t\r") - First + 1);
}

// --no-config, or a prefix of it that names no other option, as the
// parser takes it.
bool IsNoConfig(const std::string& Arg) {
  if (Arg.size() < 3 || Arg.compare(0, 2, "--") != 0 || Arg.find('=') != std::string::npos) return false;
  const std::string Bare = Arg.substr(2);
  bool Named = false;
  for (const OptionDef& Def : OptionTable())
    for (const char* Name : {Def.Long.c_str(), Def.Alias, Def.Negation}) {
      if (Name == nullptr || std::string_view(Name).substr(0, Bare.size()) != Bare) continue;
      if (Def.Long != "no-config") return false;
      Named = true;
    }
  return Named;
}

bool NoConfigGiven(const std::vector<std::string>& CommandLine) {
  for (const std::string& Arg : CommandLine) {
    if (Arg == "--") return false;
    if (IsNoConfig(Arg)) return true;
  }
  return false;
}

const OptionDef* LongOption(const std::string& Bare) {
  for (const OptionDef& Def : OptionTable())
    if (Bare == Def.Long || (Def.Alias != nullptr && Bare == Def.Alias)) return &Def;
  return nullptr;
}

// Whether Arg, an option, takes the next argument for its value.
bool TakesNext(const std::string& Arg) {
  if (Arg.size() < 2 || Arg[0] != '-') return false;
  if (Arg[1] == '-') {
    if (Arg.find('=') != std::string::npos) return false;
    const OptionDef* Def = LongOption(Arg.substr(2));
    return Def != nullptr && Def->TakesValue() && Def->ImplicitValue == nullptr;
  }
  // A cluster: the first option taking a value takes the rest, or the next.
  for (size_t I = 1; I < Arg.size(); ++I)
    for (const OptionDef& Def : OptionTable())
      if (Def.Short == Arg[I] && Def.TakesValue()) return I + 1 == Arg.size();
  return false;
}

}  // namespace

ConfigLines SplitConfigText(const std::string& Text) {
  ConfigLines Out;
  std::istringstream In(Text);
  std::string Line;
  for (int Number = 1; std::getline(In, Line); ++Number) {
    const std::string Arg = Trimmed(Line);
    if (Arg.empty() || Arg[0] == '#') continue;
    Out.Args.push_back(Arg);
    Out.Lines.push_back(Number);
  }
  return Out;
}

ConfiguredArguments WithDefaults(const std::vector<std::string>& CommandLine, const char* Path) {
  ConfiguredArguments R;
  if (Path == nullptr || *Path == '\0' || NoConfigGiven(CommandLine)) {
    R.Args = CommandLine;
    return R;
  }
  const std::string Name = Path;
  std::ifstream File(Name, std::ios::binary);
  if (!File) {
    R.Error = "cannot read the defaults file " + Name + " (named by QVXGREP_CONFIG_PATH): " + std::strerror(errno);
    return R;
  }
  std::ostringstream Bytes;
  Bytes << File.rdbuf();
  if (File.bad()) {
    R.Error = "cannot read the defaults file " + Name + " (named by QVXGREP_CONFIG_PATH)";
    return R;
  }
  const ConfigLines Config = SplitConfigText(Bytes.str());
  auto At = [&](size_t I) { return "defaults file " + Name + ", line " + std::to_string(Config.Lines[I]) + ": "; };

  // Options and their values only.
  for (size_t I = 0; I < Config.Args.size(); ++I) {
    const std::string& Arg = Config.Args[I];
    if (Arg == "--" || Arg.size() < 2 || Arg[0] != '-') {
      R.Error = At(I) + "'" + Arg + "' is not an option; the file holds options (and their values) only";
      return R;
    }
    if (!TakesNext(Arg)) continue;
    // Its value would be the command line's first argument.
    if (++I == Config.Args.size()) {
      R.Error = At(I - 1) + "option " + Arg + " needs its value, on the same line (" + Arg + "=VALUE) or the next";
      return R;
    }
  }
  R.Args = Config.Args;
  R.Args.insert(R.Args.end(), CommandLine.begin(), CommandLine.end());
  // What the command line refuses by itself is its own error, said as
  // always; what it refuses only after the file's options is the file's.
  const std::string Whole = ParseCommandLine(R.Args).Error;
  if (Whole.empty() || ParseCommandLine(CommandLine).Error == Whole) return R;
  // The first argument at which the file's options alone are refused (with
  // a stand-in for the expression) is the line to name.
  for (size_t Count = 1; Count <= Config.Args.size(); ++Count) {
    // An option's value on the next line belongs with it.
    if (Count < Config.Args.size() && TakesNext(Config.Args[Count - 1])) continue;
    std::vector<std::string> Args(Config.Args.begin(), Config.Args.begin() + static_cast<std::ptrdiff_t>(Count));
    Args.push_back("x");
    if (std::string Error = ParseCommandLine(Args).Error; !Error.empty()) {
      R.Error = At(Count - 1) + Error;
      return R;
    }
  }
  R.Error = "defaults file " + Name + ": with the command line: " + Whole;
  return R;
}

}  // namespace qvxgrep
