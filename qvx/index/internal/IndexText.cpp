#include <qvx/index/internal/IndexText.h>

namespace qvx {

bool QVXKTIndexText(std::string_view Bytes, std::string& Decoded, std::string_view& Text) {
  Decoded.clear();
  Text = Bytes;
  const bool Utf16 =
      Bytes.size() >= 2 && ((Bytes[0] == '\xFF' && Bytes[1] == '\xFE') || (Bytes[0] == '\xFE' && Bytes[1] == '\xFF'));
  return !Utf16;
}

}  // namespace qvx
