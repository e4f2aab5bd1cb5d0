/*
 * Checks a segment, a growable list of code values, from single index calls up to its saved byte
 * form. The early tests cover bounds, capacity, deletion, copying, parameter lookup and joining
 * two segments. The later ones pass segments through a writer and reader over one memory stream,
 * which has to be set back to position 0 between saving and loading. The helpers turn streams and
 * segments into plain vectors, so that a whole content is compared at once and a failure prints
 * it.
 */
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qvx;

namespace {

// Goes through unsigned char so that byte 255 compares as 255 and not as -1 where char is signed.
std::vector<int> Bytes(const TMemoryStream& S) {
  const std::string D = S.DataString();
  return std::vector<int>(reinterpret_cast<const unsigned char*>(D.data()),
                          reinterpret_cast<const unsigned char*>(D.data()) + D.size());
}

// Reads only the first Count values, so spare capacity never shows up in a comparison.
std::vector<TCodeValue> Values(const TSegment& S) {
  std::vector<TCodeValue> V;
  for (int32_t I = 0; I < S.Count(); ++I) V.push_back(S.GetCode(I));
  return V;
}

TMemoryStream StreamOf(const std::vector<int>& Bytes) {
  std::string S;
  for (int B : Bytes) S.push_back(static_cast<char>(B));
  return TMemoryStream(S);
}

}  // namespace

// With two values the valid indexes are 0 and 1, so -1 and 2 are the nearest bad ones on either
// side. Reading there gives an empty value, and SetCode at 2 must not act as an append.
TEST(Segment, IndexErrorsNeverRaise) {
  TSegment S;
  EXPECT_TRUE(CodeIsEmpty(S.Pop()));
  EXPECT_EQ(S.Count(), 0);
  S.AddCodes({10, 20});
  for (int32_t Bad : {-1, 2}) {
    EXPECT_TRUE(CodeIsEmpty(S.GetCode(Bad)));
    S.SetCode(Bad, 99);
    S.Delete(Bad);
  }
  EXPECT_EQ(Values(S), (std::vector<TCodeValue>{10, 20}));
  S.SetLastCode(std::string("x"));
  EXPECT_EQ(S.GetLastCode(), TCodeValue(std::string("x")));
}

// The steps are 8 up to 24, then 32 up to 152, then a quarter of the capacity rounded down: 152 +
// 38 = 190 and 190 + 47 = 237. The loop adds exactly 237 values, so it ends with the last step
// just filled.
TEST(Segment, GrowsInDocumentedSteps) {
  TSegment S;
  std::vector<int32_t> Capacities;
  for (int32_t I = 0; I < 237; ++I) {
    S.AddCode(I);
    if (Capacities.empty() || Capacities.back() != S.Capacity()) Capacities.push_back(S.Capacity());
  }
  EXPECT_EQ(Capacities, (std::vector<int32_t>{8, 16, 24, 56, 88, 120, 152, 190, 237}));

  TSegment T;
  for (int32_t I = 0; I < 25; ++I) T.AddCode(I);
  EXPECT_EQ(T.Capacity(), 56);
}

TEST(Segment, SetCountAndSetCapacity) {
  TSegment S;
  S.SetCount(3);
  EXPECT_EQ(S.Count(), 3);
  // SetCount allocates exactly what is asked for, whereas adding a first value would give a
  // capacity of 8.
  EXPECT_EQ(S.Capacity(), 3);
  for (int32_t I = 0; I < 3; ++I) EXPECT_TRUE(CodeIsEmpty(S.GetCode(I)));
  // Leaves a 7 in the slot that the next call gives up, so that a stale value would be noticed
  // when the count grows again.
  S.SetCode(2, 7);
  S.SetCount(1);
  EXPECT_EQ(S.Count(), 1);
  EXPECT_EQ(S.Capacity(), 3);
  S.SetCapacity(0);  // below Count: ignored
  EXPECT_EQ(S.Capacity(), 3);
  S.SetCount(3);  // the released values come back empty, not as 7
  EXPECT_TRUE(CodeIsEmpty(S.GetCode(2)));
  // Counts and capacities outside 0 to MaxCodes are ignored as a whole, not clamped, so both stay
  // at 3.
  S.SetCount(-1);
  S.SetCount(TSegment::MaxCodes + 1);
  S.SetCapacity(TSegment::MaxCodes + 1);
  EXPECT_EQ(S.Count(), 3);
  EXPECT_EQ(S.Capacity(), 3);
  S.Clear();
  EXPECT_EQ(S.Count(), 0);
  EXPECT_EQ(S.Capacity(), 0);
}

TEST(Segment, DeleteMovesTheFollowingValuesDown) {
  TSegment S;
  S.AddCodes({10, 20, 30});
  S.Delete(0);
  EXPECT_EQ(Values(S), (std::vector<TCodeValue>{20, 30}));
  // Adding after the delete shows that the count went down too: 40 must land directly behind 30.
  S.AddCode(40);
  EXPECT_EQ(Values(S), (std::vector<TCodeValue>{20, 30, 40}));
}

// The list is changed once after it was added and once after it was read. Neither the 3 nor the 4
// may reach the segment, which would happen if list storage were shared.
TEST(Segment, ValuesAreCopiedInAndOut) {
  TSegment S;
  TCodeValue List = TPositionList{1, 2};
  S.AddCode(List);
  std::get<TPositionList>(List).Append(3);
  TCodeValue Read = S.GetCode(0);
  std::get<TPositionList>(Read).Append(4);
  EXPECT_EQ(S.GetCode(0), TCodeValue(TPositionList{1, 2}));
}

TEST(Segment, ParamsAfterTheLastMarker) {
  TSegment S;
  // -1 means that there is no marker at all, while 0 means a marker with nothing behind it.
  EXPECT_EQ(S.ParamsCount(), -1);
  S.AddCodes({7, QVX_PARAM_MARKER, 1, 2});
  EXPECT_EQ(S.ParamsCount(), 2);
  const TCodeValue X = std::string("x");
  // Parameters count from 1 behind the marker, here at index 1, so parameter 2 is the value at
  // index 3. Number 0 would be the marker itself and gives the default, as does a number past the
  // end.
  EXPECT_EQ(S.GetParam(1, X), TCodeValue(1));
  EXPECT_EQ(S.GetParam(2, X), TCodeValue(2));
  EXPECT_EQ(S.GetParam(3, X), X);
  EXPECT_EQ(S.GetParam(0, X), X);
  S.AddCode(QVX_PARAM_MARKER);  // the last marker counts
  EXPECT_EQ(S.ParamsCount(), 0);
  EXPECT_EQ(S.GetParam(1, X), X);
}

TEST(Segment, AddSegmentCopiesAndMoveSegmentTakes) {
  TSegment A, B;
  A.AddCodes({QVX_OP_TERM, std::string("a")});
  B.AddCodes({QVX_OP_TERM, std::string("b"), QVX_OP_NOT});

  TSegment Copied, Moved;
  // The copies have to be made first, because MoveSegment leaves A and B empty.
  Copied.AddSegment(A);
  Copied.AddSegment(B);
  Moved.MoveSegment(A);  // into an empty segment: A's storage whole
  Moved.MoveSegment(B);  // appended value by value
  EXPECT_EQ(Values(Moved), Values(Copied));
  EXPECT_EQ(A.Count(), 0);
  EXPECT_EQ(B.Count(), 0);

  // Source and target are the same here, so the append must stop after the five values present at
  // the start.
  Copied.AddSegment(Copied);  // onto itself: doubles
  EXPECT_EQ(Copied.Count(), 10);
  Moved.MoveSegment(Moved);  // onto itself: unchanged
  EXPECT_EQ(Moved.Count(), 5);
}

TEST(Segment, SaveWritesTheFilerListByteForByte) {
  TSegment S;
  S.AddCodes({0, std::string("ABC"), 300, 65535});
  TMemoryStream Out;
  TWriter W(Out);
  ASSERT_TRUE(S.Save(W));
  // Read as list begin 1, then tag 2 with one byte, tag 6 with a length and text, tag 3 with two
  // bytes (44 + 1 * 256 = 300), tag 4 with four bytes, and list end 0. Each integer takes the
  // smallest signed size that holds it, so 65535 needs four bytes.
  EXPECT_EQ(Bytes(Out), (std::vector<int>{1, 2, 0, 6, 3, 'A', 'B', 'C', 3, 44, 1, 4, 255, 255, 0, 0, 0}));

  Out.SetPosition(0);
  TReader R(Out);
  TSegment L;
  L.AddCode(99);  // Load starts from an empty segment
  ASSERT_TRUE(L.Load(R));
  EXPECT_EQ(Values(L), Values(S));
}

TEST(Segment, SaveAndLoadKeepKinds) {
  TSegment S;
  // Values at the edges of the forms: -129 just misses one signed byte, and 300 characters are too
  // many for a one-byte length.
  S.AddCodes({-129, 1.5, std::string(300, 'q'), std::string(), INT32_MIN});
  TMemoryStream Out;
  TWriter W(Out);
  ASSERT_TRUE(S.Save(W));
  const std::vector<int> B = Bytes(Out);
  // The 300-byte string is a long string: tag 12, then 4 length bytes.
  const std::vector<int> LongHead{12, 44, 1, 0, 0};
  EXPECT_NE(std::search(B.begin(), B.end(), LongHead.begin(), LongHead.end()), B.end());

  Out.SetPosition(0);
  TReader R(Out);
  TSegment L;
  ASSERT_TRUE(L.Load(R));
  EXPECT_EQ(Values(L), Values(S));
  EXPECT_EQ(CodeKind(L.GetCode(1)), TCodeKind::ckFloat);
}

TEST(Segment, SaveStopsAtAValueWithoutStreamedForm) {
  // An empty value and a position list both make Save return false. What was already written stays
  // in the stream, so the caller has to discard it.
  for (const TCodeValue& Bad : {TCodeValue(), TCodeValue(TPositionList{1})}) {
    TSegment S;
    S.AddCodes({5, Bad, 6});
    TMemoryStream Out;
    TWriter W(Out);
    EXPECT_FALSE(S.Save(W));
    // List begin and the values before the bad one, without a list end.
    EXPECT_EQ(Bytes(Out), (std::vector<int>{1, 2, 5}));
  }
}

// Load reports bad input by returning false and keeps the values read up to that point. A caller
// must therefore check the result, since a non-empty segment does not mean a complete one.
TEST(Segment, LoadRejectsDamagedAndHostileStreams) {
  struct Case {
    const char* Name;
    std::vector<int> Stream;
    std::vector<TCodeValue> Kept;  // the values read before the error
  } Cases[] = {
      {"empty stream", {}, {}},
      {"no list begin", {2, 5, 0}, {}},
      {"no list end", {1, 2, 5}, {5}},
      {"unknown tag", {1, 2, 5, 200, 0}, {5}},
      {"a tag a code segment cannot hold", {1, 2, 5, 9, 0}, {5}},
      {"truncated integer", {1, 4, 1, 2}, {}},
      {"truncated float", {1, 5, 0, 0, 0}, {}},
      {"short string beyond the end", {1, 2, 5, 6, 10, 'a', 'b', 'c'}, {5}},
      {"long string beyond the end", {1, 12, 0, 1, 0, 0, 'a', 0}, {}},
      // Claims 2 GiB: must fail on the length, not try to allocate it.
      {"huge long string", {1, 12, 255, 255, 255, 127, 'a', 'b', 'c', 0}, {}},
      {"negative long string", {1, 12, 255, 255, 255, 255, 0}, {}},
  };
  for (const Case& C : Cases) {
    TMemoryStream In = StreamOf(C.Stream);
    TReader R(In);
    TSegment S;
    EXPECT_FALSE(S.Load(R)) << C.Name;
    EXPECT_EQ(Values(S), C.Kept) << C.Name;
  }
}

// A float converts to an integer by rounding half to even, and the range is
// that of the rounded value: 2147483647.5 rounds to 2^31, which does not fit.
TEST(Segment, FloatOpcodesRoundHalfToEvenWithinTheIntegerRange) {
  // Integer is compared only where Fits is true. Ties go to the even neighbour: 2147483646.5 stays
  // at 2147483646, while -2147483649.5 becomes -2147483650 and is out of range. Strings follow the
  // same rules as floats.
  struct Case {
    TCodeValue Value;
    bool Fits;
    int32_t Integer;
  } Cases[] = {
      {2.5, true, 2},
      {-2.5, true, -2},
      {3.5, true, 4},
      {2147483646.5, true, 2147483646},
      {2147483647.4, true, 2147483647},
      {2147483647.5, false, 0},
      {-2147483648.5, true, INT32_MIN},
      {-2147483648.6, false, 0},
      {-2147483649.5, false, 0},
      {std::string(" 2147483646.5 "), true, 2147483646},
      {std::string("2147483647.5"), false, 0},
      {std::string("-2147483648.5"), true, INT32_MIN},
      {std::string("-2147483649.5"), false, 0},
      {std::string("1e300"), false, 0},
      {std::string("nan"), false, 0},
  };
  for (const Case& C : Cases) {
    // Through a segment saved and loaded, as compiled code travels.
    TSegment S;
    S.AddCode(C.Value);
    TMemoryStream Out;
    TWriter W(Out);
    ASSERT_TRUE(S.Save(W));
    Out.SetPosition(0);
    TReader R(Out);
    TSegment L;
    ASSERT_TRUE(L.Load(R));
    const std::string Label = CodeToString(C.Value);
    if (C.Fits) {
      EXPECT_EQ(CodeToInteger(L.GetCode(0)), C.Integer) << Label;
    } else {
      // A value out of range, or one that is not a number, must raise and not return a clipped
      // integer.
      EXPECT_THROW(CodeToInteger(L.GetCode(0)), EConvertError) << Label;
    }
  }
}
