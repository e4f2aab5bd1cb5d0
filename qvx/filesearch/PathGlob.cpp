#include <qvx/filesearch/PathGlob.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include <qvx/filesearch/IgnoreRules.h>

namespace qvx {

bool QVXKTIsPathGlob(const std::string& Mask) { return Mask.find('/') != std::string::npos; }

namespace {

// One rule of an ignore file that says Glob and nothing else: a leading
// "!" or "#" would mean something else there, and trailing blanks would
// be dropped.
TQVXKTIgnoreRules Compile(const std::string& Glob) {
  std::string Line;
  if (!Glob.empty() && (Glob[0] == '!' || Glob[0] == '#')) Line += '\\';
  size_t Keep = Glob.size();
  while (Keep > 0 && Glob[Keep - 1] == ' ') --Keep;
  Line += Glob.substr(0, Keep);
  for (size_t I = Keep; I < Glob.size(); ++I) Line += "\\ ";
  std::vector<TQVXKTIgnoreProblem> Problems;
  return TQVXKTIgnoreRules::Parse(Line, "glob", Problems);
}

}  // namespace

bool QVXKTMatchesPathGlob(const std::string& Glob, const std::string& RelPath, bool IsDir) {
  // The masks of a search are few and fixed while it runs; each walking
  // thread keeps its own compiled copy.
  thread_local std::unordered_map<std::string, std::unique_ptr<TQVXKTIgnoreRules>> Compiled;
  auto It = Compiled.find(Glob);
  if (It == Compiled.end()) {
    if (Compiled.size() > 1024) Compiled.clear();
    It = Compiled.emplace(Glob, std::make_unique<TQVXKTIgnoreRules>(Compile(Glob))).first;
  }
  return It->second->Match(RelPath, IsDir) == TQVXKTIgnoreVerdict::Ignored;
}

}  // namespace qvx
