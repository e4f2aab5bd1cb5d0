#include <qvx/platform/TextEncoding.h>

#include <qvx/platform/HugePages.h>

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Utf8.h>

namespace qvx {

namespace {

using K = TQVXKTEncodingKind;

// A checkpoint at most this many source bytes after the one before; closer
// through iconv, whose way back from one takes a call a byte.
constexpr size_t kMarkEvery = 8192;
constexpr size_t kIconvMarkEvery = 1024;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string Squeezed(const std::string& Name) {
  std::string Out;
  for (char C : Name)
    if (C != '-' && C != '_' && C != ' ') Out += static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Out;
}

std::string Lower(const std::string& Name) {
  std::string Out = Name;
  for (char& C : Out) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Out;
}

struct TConverter {
  iconv_t Cd = kNoConverter;
  explicit TConverter(const std::string& Label) {
    Cd = iconv_open("UTF-8", Label.c_str());
    if (Cd == kNoConverter) Cd = iconv_open("UTF-8", Squeezed(Label).c_str());
  }
  ~TConverter() {
    if (Cd != kNoConverter) iconv_close(Cd);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
};

// The label iconv opens for Label: Label itself, or its squeezed spelling
// ("Latin-1" is "LATIN1" to glibc); empty when it knows neither.
std::string OpenableLabel(const std::string& Label) {
  if (Label.empty()) return {};
  for (const std::string& L : {Label, Squeezed(Label)}) {
    const iconv_t Cd = iconv_open("UTF-8", L.c_str());
    if (Cd != kNoConverter) {
      iconv_close(Cd);
      return L;
    }
  }
  return {};
}

// Encodings whose bytes mean something else after a shift sequence: a
// character cannot be decoded from a checkpoint without what came before.
bool IsStateful(const std::string& Label) {
  const std::string S = Squeezed(Label);
  return S.find("2022") != std::string::npos || S.find("UTF7") != std::string::npos || S == "HZ" ||
         S.rfind("HZ", 0) == 0 || S == "UTF16" || S == "UTF32" || S == "UCS2" || S == "UCS4" ||
         S.find("CSISO2022") != std::string::npos;
}

bool IsLatin1(const std::string& Squeezed) {
  return Squeezed == "LATIN1" || Squeezed == "ISO88591" || Squeezed == "L1" || Squeezed == "ISO885911987" ||
         Squeezed == "CP819" || Squeezed == "IBM819" || Squeezed == "ISOIR100";
}

// A byte-order mark at the start of Head; Raw when there is none.
TQVXKTEncodingChoice ByteOrderMark(const char* Head, size_t Size) {
  const auto* B = reinterpret_cast<const unsigned char*>(Head);
  if (Size >= 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) return {K::Utf8Bom, "UTF-8-BOM", {}, 3};
  if (Size >= 2 && B[0] == 0xFF && B[1] == 0xFE) return {K::Utf16LE, "UTF-16LE", {}, 2};
  if (Size >= 2 && B[0] == 0xFE && B[1] == 0xFF) return {K::Utf16BE, "UTF-16BE", {}, 2};
  return {};
}

// The choice for a label given or guessed (openable by iconv).
TQVXKTEncodingChoice ForLabel(const std::string& Label) {
  const std::string S = Squeezed(Label);
  if (S == "UTF8") return {K::Raw, "UTF-8", {}, 0};
  if (S == "UTF16LE") return {K::Utf16LE, "UTF-16LE", {}, 0};
  // UTF-16 without a mark is big-endian, as iconv reads it.
  if (S == "UTF16BE" || S == "UTF16") return {K::Utf16BE, "UTF-16BE", {}, 0};
  if (IsLatin1(S)) return {K::Latin1, "ISO-8859-1", {}, 0};
  return {K::Iconv, Label, OpenableLabel(Label), 0};
}

// Head is valid UTF-8, but for a character the head's end may have cut.
bool HeadIsUtf8(const char* Head, size_t Size, bool Whole) {
  // ASCII, the common case, eight bytes at a time; the validator takes
  // over from the first byte that is not.
  size_t Ascii = 0;
#if defined(__SSE2__)
  for (; Ascii + 64 <= Size; Ascii += 64) {
    const auto* P = reinterpret_cast<const __m128i*>(Head + Ascii);
    const __m128i Any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(P), _mm_loadu_si128(P + 1)),
                                     _mm_or_si128(_mm_loadu_si128(P + 2), _mm_loadu_si128(P + 3)));
    if (_mm_movemask_epi8(Any) != 0) break;
  }
#endif
  for (; Ascii + 8 <= Size; Ascii += 8) {
    uint64_t Word;
    std::memcpy(&Word, Head + Ascii, 8);
    if ((Word & 0x8080808080808080ULL) != 0) break;
  }
  const std::string_view S(Head, Size);
  const size_t Valid = Ascii + QVXKTValidUtf8Prefix(S.substr(Ascii));
  if (Valid == Size) return true;
  if (Whole || Size - Valid > 3) return false;
  const auto Lead = static_cast<unsigned char>(S[Valid]);
  const size_t Needed = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                        : Lead >= 0xE0 && Lead <= 0xEF ? 3
                        : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                       : 0;
  if (Size - Valid >= Needed) return false;
  for (size_t I = Valid + 1; I < Size; ++I)
    if (!QVXKTIsUtf8Continuation(static_cast<unsigned char>(S[I]))) return false;
  return true;
}

std::string Guess(const char* Head, size_t Size) {
  std::unique_ptr<uchardet, void (*)(uchardet_t)> Detector(uchardet_new(), uchardet_delete);
  if (!Detector) return {};
  if (uchardet_handle_data(Detector.get(), Head, Size) != 0) return {};
  uchardet_data_end(Detector.get());
  const char* Name = uchardet_get_charset(Detector.get());
  return Name != nullptr ? std::string(Name) : std::string();
}

// One UTF-16 character at P (Left bytes on, at least 1): its code and how
// many bytes it takes; U+FFFD for what is no character.
inline char32_t Utf16At(const unsigned char* P, size_t Left, bool BigEndian, size_t& Took) {
  if (Left < 2) {
    Took = Left;
    return 0xFFFD;
  }
  auto Unit = [BigEndian](const unsigned char* Q) -> char32_t {
    return BigEndian ? char32_t(Q[0]) << 8 | Q[1] : char32_t(Q[1]) << 8 | Q[0];
  };
  const char32_t U = Unit(P);
  Took = 2;
  if (U < 0xD800 || U > 0xDFFF) return U;
  if (U >= 0xDC00 || Left < 4) return 0xFFFD;
  const char32_t V = Unit(P + 2);
  if (V < 0xDC00 || V > 0xDFFF) return 0xFFFD;
  Took = 4;
  return 0x10000 + ((U - 0xD800) << 10) + (V - 0xDC00);
}

inline size_t Utf8Length(char32_t C) { return C < 0x80 ? 1 : C < 0x800 ? 2 : C < 0x10000 ? 3 : 4; }

inline char* PutUtf8(char* Out, char32_t C) {
  if (C < 0x80) {
    *Out++ = static_cast<char>(C);
  } else if (C < 0x800) {
    *Out++ = static_cast<char>(0xC0 | (C >> 6));
    *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    *Out++ = static_cast<char>(0xE0 | (C >> 12));
    *Out++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  } else {
    *Out++ = static_cast<char>(0xF0 | (C >> 18));
    *Out++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    *Out++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  }
  return Out;
}

// One character through Cd from P (Left bytes on, at least 1): the bytes
// it takes and the UTF-8 bytes it gives, as the whole decoding takes them
// (a byte that starts nothing is U+FFFD alone; an unfinished character at
// the end is U+FFFD for the rest).
void IconvStep(iconv_t Cd, const char* P, size_t Left, size_t& Took, size_t& Gave) {
  char Out[64];
  Gave = 3;
  for (size_t N = 1; N <= Left && N <= 16; ++N) {
    char* In = const_cast<char*>(P);
    size_t InLeft = N;
    char* OutP = Out;
    size_t OutLeft = sizeof Out;
    const size_t R = iconv(Cd, &In, &InLeft, &OutP, &OutLeft);
    if (InLeft < N) {
      Took = N - InLeft;
      Gave = sizeof Out - OutLeft;
      return;
    }
    if (R == static_cast<size_t>(-1) && errno == EILSEQ) {
      Took = 1;
      return;
    }
  }
  // Unfinished at the end of the text: the rest is one replacement.
  Took = Left <= 16 ? Left : 1;
}

}  // namespace

void QVXKTCheckEncoding(const std::string& Setting) {
  const std::string L = Lower(Setting);
  if (L.empty() || L == QVXKTRawEncoding || L == QVXKTAutoEncoding) return;
  if (OpenableLabel(Setting).empty())
    throw EConvertError("Unknown encoding \"" + Setting + "\": use a label iconv knows (utf-8, utf-16le, latin1, " +
                        "windows-1252, koi8-r, shift_jis, gb18030, ...), auto or none");
}

TQVXKTEncodingChoice QVXKTChooseEncoding(const char* Head, size_t Size, const std::string& Setting) {
  if (Setting.empty()) {
    TQVXKTEncodingChoice Mark = ByteOrderMark(Head, Size);
    return Mark.Kind != K::Raw ? Mark : TQVXKTEncodingChoice{K::Raw, "UTF-8", {}, 0};
  }
  const std::string L = Lower(Setting);
  if (L == QVXKTRawEncoding) return {};
  const TQVXKTEncodingChoice Mark = ByteOrderMark(Head, Size);
  if (Mark.Kind != K::Raw) return Mark;
  if (L.empty()) return {K::Raw, "UTF-8", {}, 0};
  if (L != QVXKTAutoEncoding) return ForLabel(Setting);
  const bool Whole = Size < QVXKTEncodingHead;
  const size_t Looked = std::min(Size, QVXKTEncodingHead);
  if (HeadIsUtf8(Head, Looked, Whole)) return {K::Raw, "UTF-8", {}, 0};
  const std::string Guessed = Guess(Head, Looked);
  const std::string S = Squeezed(Guessed);
  // Not UTF-8 after all, whatever the detector makes of it.
  if (S.empty() || S == "ASCII" || S == "UTF8" || OpenableLabel(Guessed).empty()) return ForLabel("ISO-8859-1");
  return ForLabel(Guessed);
}

bool QVXKTZeroBytesAreText(const TQVXKTEncodingChoice& Choice) {
  if (Choice.Kind == K::Utf16LE || Choice.Kind == K::Utf16BE) return true;
  if (Choice.Kind != K::Iconv) return false;
  const std::string S = Squeezed(Choice.Label);
  for (const char* Wide : {"UTF16", "UTF32", "UCS2", "UCS4", "UNICODE"})
    if (S.rfind(Wide, 0) == 0) return true;
  return false;
}

TQVXKTDecodedText::TQVXKTDecodedText(const char* Bytes, size_t Size, TQVXKTEncodingChoice Choice)
    : FSource(Bytes), FSourceSize(Size), FChoice(std::move(Choice)) {
  const size_t Skip = std::min(FChoice.Skip, Size);
  FMarks.emplace_back(0, static_cast<int64_t>(Skip));
  switch (FChoice.Kind) {
    case K::Raw:
    case K::Utf8Bom:
      FText = Bytes + Skip;
      FSize = static_cast<int64_t>(Size - Skip);
      return;
    case K::Utf16LE:
    case K::Utf16BE: DecodeUtf16(FChoice.Kind == K::Utf16BE); break;
    case K::Latin1: DecodeLatin1(); break;
    case K::Iconv:
      FStateful = IsStateful(FChoice.Label);
      DecodeIconv();
      break;
  }
  FText = FDecoded.get();
}

TQVXKTDecodedText::~TQVXKTDecodedText() {
  if (FMapper != nullptr) iconv_close(static_cast<iconv_t>(FMapper));
}

void TQVXKTDecodedText::Reserve(size_t Bytes, size_t Keep) {
  std::unique_ptr<char[]> Bigger(new char[Bytes]);
  QVXKTAdviseHugePages(Bigger.get(), Bytes);
  if (Keep > 0) std::memcpy(Bigger.get(), FDecoded.get(), Keep);
  FDecoded = std::move(Bigger);
  FCapacity = Bytes;
}

void TQVXKTDecodedText::DecodeUtf16(bool BigEndian) {
  const auto* P = reinterpret_cast<const unsigned char*>(FSource);
  size_t At = FChoice.Skip;
  // Three bytes of UTF-8 for two of UTF-16 at most (four for four).
  Reserve((FSourceSize - std::min(At, FSourceSize)) / 2 * 3 + 3, 0);
  char* const Begin = FDecoded.get();
  char* Out = Begin;
  size_t NextMark = At + kMarkEvery;
  const int Hi = BigEndian ? 0 : 1;
  while (At < FSourceSize) {
    // Runs of ASCII, the common case, four units at a time.
    while (At + 8 <= FSourceSize && P[At + Hi] == 0 && P[At + 2 + Hi] == 0 && P[At + 4 + Hi] == 0 &&
           P[At + 6 + Hi] == 0 && ((P[At + 1 - Hi] | P[At + 3 - Hi] | P[At + 5 - Hi] | P[At + 7 - Hi]) & 0x80) == 0 &&
           At + 8 <= NextMark) {
      Out[0] = static_cast<char>(P[At + 1 - Hi]);
      Out[1] = static_cast<char>(P[At + 3 - Hi]);
      Out[2] = static_cast<char>(P[At + 5 - Hi]);
      Out[3] = static_cast<char>(P[At + 7 - Hi]);
      Out += 4;
      At += 8;
    }
    if (At >= NextMark) {
      FMarks.emplace_back(Out - Begin, static_cast<int64_t>(At));
      NextMark = At + kMarkEvery;
    }
    if (At >= FSourceSize) break;
    size_t Took = 0;
    Out = PutUtf8(Out, Utf16At(P + At, FSourceSize - At, BigEndian, Took));
    At += Took;
  }
  FSize = Out - Begin;
}

void TQVXKTDecodedText::DecodeLatin1() {
  const auto* P = reinterpret_cast<const unsigned char*>(FSource);
  Reserve(FSourceSize * 2 + 1, 0);
  char* const Begin = FDecoded.get();
  char* Out = Begin;
  for (size_t At = 0; At < FSourceSize; ++At) {
    if (At % kMarkEvery == 0 && At > 0) FMarks.emplace_back(Out - Begin, static_cast<int64_t>(At));
    const unsigned char B = P[At];
    if (B < 0x80) {
      *Out++ = static_cast<char>(B);
    } else {
      *Out++ = static_cast<char>(0xC0 | (B >> 6));
      *Out++ = static_cast<char>(0x80 | (B & 0x3F));
    }
  }
  FSize = Out - Begin;
}

void TQVXKTDecodedText::DecodeIconv() {
  TConverter Conv(FChoice.Label);
  if (Conv.Cd == kNoConverter) throw EConvertError("Unknown encoding \"" + FChoice.Label + "\"");
  Reserve(FSourceSize * 2 + 16, 0);
  size_t Done = 0;  // bytes of FDecoded written
  size_t At = 0;
  while (At < FSourceSize) {
    char* In = const_cast<char*>(FSource + At);
    const size_t Chunk = std::min(kIconvMarkEvery, FSourceSize - At);
    size_t InLeft = Chunk;
    if (FCapacity - Done < Chunk * 4 + 16) Reserve(FCapacity * 2 + Chunk * 4 + 16, Done);
    char* Out = FDecoded.get() + Done;
    size_t OutLeft = FCapacity - Done;
    const size_t R = iconv(Conv.Cd, &In, &InLeft, &Out, &OutLeft);
    const int Why = R == static_cast<size_t>(-1) ? errno : 0;
    At += Chunk - InLeft;
    Done = static_cast<size_t>(Out - FDecoded.get());
    if (Why == EILSEQ || (Why == EINVAL && At + InLeft == FSourceSize)) {
      // What the step of SourceOffset takes at the same place, so that both agree.
      size_t Took = 0, Gave = 0;
      IconvStep(Conv.Cd, FSource + At, FSourceSize - At, Took, Gave);
      std::memcpy(FDecoded.get() + Done, kReplacement, 3);
      Done += 3;
      At += Took;
    }
    // A character cut by the chunk's end (EINVAL) is taken whole by the next call.
    FMarks.emplace_back(static_cast<int64_t>(Done), static_cast<int64_t>(At));
  }
  FSize = static_cast<int64_t>(Done);
}

int64_t TQVXKTDecodedText::SourceOffset(int64_t Offset) const {
  if (!Mapped()) return Offset;
  if (Offset <= 0) return FMarks.front().second;
  if (Offset >= FSize) return static_cast<int64_t>(FSourceSize);
  if (FChoice.Kind == K::Utf8Bom) return Offset + static_cast<int64_t>(FChoice.Skip);
  size_t Mark = 0;
  if (!FStateful) {
    const auto It = std::upper_bound(FMarks.begin(), FMarks.end(), Offset,
                                     [](int64_t O, const std::pair<int64_t, int64_t>& M) { return O < M.first; });
    Mark = static_cast<size_t>(It - FMarks.begin()) - 1;
  }
  return SourceOffsetFrom(Mark, Offset);
}

int64_t TQVXKTDecodedText::SourceOffsetFrom(size_t Mark, int64_t Offset) const {
  int64_t Text = FMarks[Mark].first;
  size_t At = static_cast<size_t>(FMarks[Mark].second);
  const auto* P = reinterpret_cast<const unsigned char*>(FSource);
  iconv_t Cd = kNoConverter;
  if (FChoice.Kind == K::Iconv) {
    if (FMapper == nullptr) {
      TConverter Conv(FChoice.Label);
      if (Conv.Cd == kNoConverter) return At;
      FMapper = Conv.Cd;
      Conv.Cd = kNoConverter;
    }
    Cd = static_cast<iconv_t>(FMapper);
    // With shift states the way back starts at the text's start, or goes on
    // from where the last call stopped when it asks for no earlier offset
    // (hits come in order), in the state the converter was left in there.
    if (FStateful && FCursorText >= 0 && Offset >= FCursorText) {
      Text = FCursorText;
      At = FCursorAt;
    } else {
      iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  while (At < FSourceSize && Text < Offset) {
    size_t Took = 0, Gave = 0;
    switch (FChoice.Kind) {
      case K::Utf16LE:
      case K::Utf16BE: {
        Gave = Utf8Length(Utf16At(P + At, FSourceSize - At, FChoice.Kind == K::Utf16BE, Took));
        break;
      }
      case K::Latin1:
        Took = 1;
        Gave = P[At] < 0x80 ? 1 : 2;
        break;
      default: IconvStep(Cd, FSource + At, FSourceSize - At, Took, Gave); break;
    }
    // Inside this character: where it begins. (Taking a character other
    // than a shift, as the step did, leaves a shift state as it was.)
    if (Text + static_cast<int64_t>(Gave) > Offset) break;
    Text += static_cast<int64_t>(Gave);
    At += Took;
  }
  if (FStateful) {
    FCursorText = Text;
    FCursorAt = At;
  }
  return static_cast<int64_t>(At);
}

}  // namespace qvx
