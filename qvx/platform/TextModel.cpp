#include <qvx/platform/TextModel.h>

#include <iconv.h>

#include <cctype>
#include <cerrno>

#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

std::string Squeezed(const std::string& Name) {
  std::string Out;
  for (char C : Name)
    if (C != '-' && C != '_' && C != ' ') Out += static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Out;
}

// Every byte of the set Name decodes to at most one character: a
// single-byte set that iconv knows, under Name or its squeezed spelling.
bool IsSingleByteSet(const std::string& Name) {
  iconv_t Cd = iconv_open("UTF-32LE", Name.c_str());
  if (Cd == reinterpret_cast<iconv_t>(-1)) Cd = iconv_open("UTF-32LE", Squeezed(Name).c_str());
  if (Cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool Single = true;
  for (int B = 0; B < 256 && Single; ++B) {
    char In = static_cast<char>(B);
    char Out[16];
    char* InP = &In;
    char* OutP = Out;
    size_t InLeft = 1, OutLeft = sizeof Out;
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    const size_t R = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft);
    // A byte that begins a longer character (EINVAL) makes it multi-byte;
    // one that is no character at all (EILSEQ) is a hole in a single-byte set.
    if (R == static_cast<size_t>(-1) && errno == EINVAL) Single = false;
    if (R != static_cast<size_t>(-1) && sizeof Out - OutLeft > 4) Single = false;
  }
  iconv_close(Cd);
  return Single;
}

}  // namespace

TQVXKTTextKind QVXKTTextKindOf(const std::string& Name) {
  const std::string S = Squeezed(Name);
  if (S == "UTF8") return TQVXKTTextKind::Utf8;
  if (!S.empty() && IsSingleByteSet(Name)) return TQVXKTTextKind::SingleByte;
  throw EConvertError("Unknown text model \"" + Name +
                      "\": use UTF-8 or the name of a single-byte character set (Latin-1, Windows-1252, KOI8-R, ...)");
}

}  // namespace qvx
