/*
 * Copies the files table into one flat string and back as raw memory. Writing sizes the string
 * once from the counts, then fills it; reading compares the header with a default-built one, then
 * the sizes, then the path range of each record.
 */
#include <qvx/index/internal/IndexSnapshot.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qvx {

namespace {

struct TSnapshotHeader {
  uint64_t Marker = 0x5156584946494c31;  // "QVXIFIL1"
  uint64_t RecordSize = sizeof(TQVXKTIndexedFile);
  uint64_t Count = 0;
  uint64_t PathsSize = 0;
};
// Records are copied as bytes, so a member such as std::string must stop the build here.
static_assert(std::is_trivially_copyable_v<TQVXKTIndexedFile>);

}  // namespace

std::string QVXKTSnapshotOf(const TQVXKTIndexedFiles& Files) {
  TSnapshotHeader H;
  H.Count = Files.Files.size();
  H.PathsSize = Files.Paths.size();
  std::string Out(sizeof H + H.Count * sizeof(TQVXKTIndexedFile) + H.PathsSize, '\0');
  std::memcpy(Out.data(), &H, sizeof H);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (H.Count > 0) std::memcpy(Out.data() + sizeof H, Files.Files.data(), H.Count * sizeof(TQVXKTIndexedFile));
  if (H.PathsSize > 0)
    std::memcpy(Out.data() + sizeof H + H.Count * sizeof(TQVXKTIndexedFile), Files.Paths.data(), H.PathsSize);
  return Out;
}

bool QVXKTReadSnapshot(std::string_view Data, TQVXKTIndexedFiles& Files) {
  TSnapshotHeader H, Want;
  // Also keeps the size subtraction below from wrapping.
  if (Data.size() < sizeof H) return false;
  std::memcpy(&H, Data.data(), sizeof H);
  if (H.Marker != Want.Marker || H.RecordSize != Want.RecordSize || H.Count > Data.size() ||
      Data.size() - sizeof H != H.Count * sizeof(TQVXKTIndexedFile) + H.PathsSize)
    return false;
  Files.Files.resize(H.Count);
  if (H.Count > 0) std::memcpy(Files.Files.data(), Data.data() + sizeof H, H.Count * sizeof(TQVXKTIndexedFile));
  Files.Paths.assign(Data.substr(sizeof H + H.Count * sizeof(TQVXKTIndexedFile)));
  // PathAt is tested first so that the subtraction cannot wrap: with PathsSize 10 and PathAt 8, a
  // PathSize of 2 passes and 3 fails.
  return std::all_of(Files.Files.begin(), Files.Files.end(), [&](const TQVXKTIndexedFile& F) {
    return F.PathAt <= H.PathsSize && F.PathSize <= H.PathsSize - F.PathAt;
  });
}

}  // namespace qvx
