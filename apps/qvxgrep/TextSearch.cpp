#include "TextSearch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qvxgrep {

TextSearcher::TextSearcher(const MatchSettings& Settings) {
  FRefine.SetTemplate(Settings.Expression);
  FRefine.SetMatchCase(Settings.MatchCase);
  FRefine.SetWholeWordsOnly(Settings.WholeWords);
  FRefine.SetNearestLength(Settings.Near);
}

void TextSearcher::Compile() {
  if (FRefine.ParseTemplate(FRefine.Template())) return;
  const qvx::TStringList& Messages = *FRefine.Messages();
  throw ExpressionError(Messages.Count() > 0 ? Messages.Get(0) : "malformed search expression");
}

Answer TextSearcher::SearchText(const std::string& Text) {
  // The search itself compiles again; compiling first is what tells a
  // malformed expression (an error) from one that does not hold.
  Compile();
  Answer A;
  A.Result = FRefine.SearchTemplateEx(Text, A.Detail);
  CheckEvaluation();
  return A;
}

Answer TextSearcher::SearchStream(qvx::TStream& Stream) {
  Compile();
  Answer A;
  A.Result = FRefine.SearchTemplateInStream(Stream, A.Detail);
  CheckEvaluation();
  return A;
}

void TextSearcher::CheckEvaluation() const {
  if (!FRefine.LastSearchError().empty()) throw SearchError("the search failed: " + FRefine.LastSearchError());
}

std::unique_ptr<qvx::TMemoryStream> ReadWholeInput(std::FILE* File, const std::string& What) {
  auto Stream = std::make_unique<qvx::TMemoryStream>();
  std::vector<char> Buffer(1 << 16);
  for (;;) {
    size_t N = std::fread(Buffer.data(), 1, Buffer.size(), File);
    if (N > 0) {
      if (Stream->Size() + static_cast<int64_t>(N) > INT32_MAX)
        throw SearchError(What + " is larger than 2 GiB, more than a search can address");
      Stream->WriteBuffer(Buffer.data(), static_cast<int64_t>(N));
    }
    if (N < Buffer.size()) {
      if (std::ferror(File)) throw SearchError("cannot read " + What + ": " + std::strerror(errno));
      break;
    }
  }
  Stream->SetPosition(0);
  return Stream;
}

}  // namespace qvxgrep
