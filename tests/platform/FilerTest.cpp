/*
 * Pins down the byte format that TWriter produces and TReader accepts, using memory streams.
 * Values are written, compared byte for byte and read back, while malformed input is given as
 * literal bytes and must end in EReadError. The ten-byte float encoding is tested by itself
 * through EncodeExtended and DecodeExtended. A reader starts at the stream's current position, so
 * tests that write first set it back to 0.
 */
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Extended.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qvx;

namespace {

// Goes through unsigned char so that byte 0x80 becomes 128 and not -128 where char is signed.
std::vector<int> Bytes(const TMemoryStream& S) {
  std::string D = S.DataString();
  return std::vector<int>(reinterpret_cast<const unsigned char*>(D.data()),
                          reinterpret_cast<const unsigned char*>(D.data()) + D.size());
}

}  // namespace

// The first byte is the tag: 2, 3 and 4 announce one, two and four bytes, lowest byte first. 300
// is stored as 44, 1 because 44 + 1 * 256 = 300. The ranges are signed, so 128 no longer fits one
// byte and 65535 needs four.
TEST(Filer, IntegersTakeTheSmallestForm) {
  struct Case {
    int32_t Value;
    std::vector<int> Expected;
  } Cases[] = {
      {0, {2, 0}},
      {-128, {2, 0x80}},
      {127, {2, 0x7F}},
      {128, {3, 0x80, 0}},
      {300, {3, 44, 1}},
      {-32768, {3, 0, 0x80}},
      {65535, {4, 255, 255, 0, 0}},
      {INT32_MIN, {4, 0, 0, 0, 0x80}},
  };
  for (const Case& C : Cases) {
    TMemoryStream S;
    TWriter W(S);
    W.WriteInteger(C.Value);
    EXPECT_EQ(Bytes(S), C.Expected) << C.Value;
    S.SetPosition(0);
    TReader R(S);
    EXPECT_EQ(R.ReadInteger(), C.Value);
  }
}

TEST(Filer, StringsShortAndLong) {
  TMemoryStream S;
  TWriter W(S);
  W.WriteString("ABC");
  W.WriteString(std::string(300, 'x'));
  std::vector<int> B = Bytes(S);
  // Up to 255 bytes a string has tag 6 and a one-byte length. The longer one has tag 12 and a
  // four-byte length, here 44 + 1 * 256 = 300.
  EXPECT_EQ(std::vector<int>(B.begin(), B.begin() + 5), (std::vector<int>{6, 3, 'A', 'B', 'C'}));
  EXPECT_EQ(std::vector<int>(B.begin() + 5, B.begin() + 10), (std::vector<int>{12, 44, 1, 0, 0}));
  S.SetPosition(0);
  TReader R(S);
  EXPECT_EQ(R.ReadString(), "ABC");
  EXPECT_EQ(R.ReadString(), std::string(300, 'x'));
}

// Names have no long form: one beyond 255 bytes is refused whole, never cut.
TEST(Filer, NamesBeyond255BytesAreWriteErrorsThatWriteNothing) {
  TMemoryStream S;
  TWriter W(S);
  W.WriteIdent(std::string(255, 'i'));
  W.WriteStr(std::string(255, 's'));
  const int64_t Size = S.Size();
  // WriteIdent puts a tag before the length byte and the text, WriteStr does not: 1 + (1 + 255) +
  // (1 + 255) = 513.
  EXPECT_EQ(Size, 1 + 256 + 256);
  EXPECT_THROW(W.WriteIdent(std::string(256, 'i')), EWriteError);
  EXPECT_THROW(W.WriteStr(std::string(256, 's')), EWriteError);
  EXPECT_EQ(S.Size(), Size);
}

TEST(Filer, HostileStringLengthIsAReadErrorWithoutAllocating) {
  // A long string that claims 2 GiB but holds three bytes.
  TMemoryStream S(
      std::string("\x0c\xff\xff\xff\x7f"
                  "abc",
                  8));
  TReader R(S);
  EXPECT_THROW(R.ReadString(), EReadError);
  // Four FF bytes are -1 as a signed length, which must not slip past a check that only looks for
  // lengths that are too large.
  TMemoryStream Negative(std::string("\x0c\xff\xff\xff\xff", 5));
  TReader R2(Negative);
  EXPECT_THROW(R2.ReadString(), EReadError);
}

TEST(Filer, WrongKindAndTruncationAreReadErrors) {
  // The length byte promises three characters and two follow.
  TMemoryStream S(
      std::string("\x06\x03"
                  "AB",
                  4));
  TReader R(S);
  EXPECT_THROW(R.ReadInteger(), EReadError);
  EXPECT_EQ(S.Position(), 0);  // the tag is left for another reader
  EXPECT_THROW(R.ReadString(), EReadError);
  TMemoryStream Empty;
  TReader R3(Empty);
  EXPECT_THROW(R3.ReadValue(), EReadError);
}

TEST(Extended, RoundTripsExactly) {
  const long double Values[] = {0.0L,
                                -0.0L,
                                1.0L,
                                -2.5L,
                                0.1L,
                                1e300L,
                                1e-300L,
                                1e4000L,
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::max(),
                                std::numeric_limits<long double>::infinity(),
                                static_cast<long double>(0.1)};
  for (long double V : Values) {
    long double Back = DecodeExtended(EncodeExtended(V));
    EXPECT_EQ(Back, V);
    // -0.0 compares equal to 0.0, so the sign needs its own check.
    EXPECT_EQ(std::signbit(Back), std::signbit(V));
  }
  // NaN is unequal to itself and cannot go through the loop above.
  EXPECT_TRUE(std::isnan(DecodeExtended(EncodeExtended(std::numeric_limits<long double>::quiet_NaN()))));
  // 1.0: integer bit set, exponent 16383.
  TExtended80 One = EncodeExtended(1.0L);
  // The lowest byte comes first: bytes 0 to 7 hold the mantissa with its top bit in byte 7, and
  // bytes 8 and 9 hold 0x3FFF, which is 16383.
  EXPECT_EQ(One, (TExtended80{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
}

TEST(Filer, SkipValueRefusesListsNestedWithoutEnd) {
  // Each byte 1 opens another list inside the last. A reader that recursed without a limit would
  // run out of stack before it met the end of the data.
  TMemoryStream Deep(std::string(100000, '\x01'));
  TReader R(Deep);
  EXPECT_THROW(R.SkipValue(), EReadError);
  // A list holding the integer 5 and the string "x", closed by 0, then the integer 7. The length 9
  // is given because the text contains a zero byte. Reading 7 afterwards proves that the skip
  // stopped right behind the list.
  TMemoryStream Flat(std::string("\x01\x02\x05\x06\x01x\x00\x02\x07", 9));
  TReader R2(Flat);
  R2.SkipValue();
  EXPECT_EQ(R2.ReadInteger(), 7);
}
