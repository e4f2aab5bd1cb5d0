#include <qvx/index/internal/IndexText.h>

#include <algorithm>

#include <qvx/platform/TextEncoding.h>

namespace qvx {

bool QVXKTIndexText(std::string_view Bytes, std::string& Decoded, std::string_view& Text) {
  Decoded.clear();
  Text = Bytes;
  // The default encoding: what the search reads a file as when it is given none.
  const TQVXKTEncodingChoice Choice =
      QVXKTChooseEncoding(Bytes.data(), std::min(Bytes.size(), QVXKTEncodingHead), std::string());
  if (Choice.Kind == TQVXKTEncodingKind::Raw) return true;
  const TQVXKTDecodedText Text16(Bytes.data(), Bytes.size(), Choice);
  Decoded.assign(Text16.Data(), static_cast<size_t>(Text16.Size()));
  Text = Decoded;
  return true;
}

}  // namespace qvx
