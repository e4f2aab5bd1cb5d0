#include "Printer.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvxgrep {
namespace {

using namespace std::string_literals;

TEST(JsonStringTest, EscapesAndPassesThrough) {
  struct Case {
    std::string In, Out;
  };
  const Case Cases[] = {
      {"", R"("")"},
      {"CAT", R"("CAT")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
      {"\x01\x1f\x7f"s + "\0"s, R"("\u0001\u001f\u007f\u0000")"},
      // Well-formed UTF-8 of two, three and four bytes stays as it is.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Lone bytes are their Latin-1 reading.
      {"caf\xe9", R"("caf\u00e9")"},
      {"\x80\xff", R"("\u0080\u00ff")"},
      // Malformed sequences: overlong, surrogate, beyond U+10FFFF, cut short,
      // a lead byte followed by no continuation.
      {"\xc0\xaf", R"("\u00c0\u00af")"},
      {"\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"},
      {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
      {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
      {"\xe2\x82", R"("\u00e2\u0082")"},
      {"\xc3"
       "A",
       R"("\u00c3A")"},
      // A C1 control character spelt in UTF-8 is still a control character.
      {"\xc2\x85", R"("\u0085")"},
      {"\xc2\xa0", "\"\xc2\xa0\""},
  };
  for (const Case& C : Cases) EXPECT_EQ(JsonString(C.In), C.Out) << C.Out;
}

TEST(FormatDetailTest, ExactShape) {
  qvx::TQVXRefineDetail Detail = {{"CAT", {{"", 4}}}};
  EXPECT_EQ(FormatDetail(true, Detail),
            R"({"result":true,"detail":[{"term":"CAT","positions":[{"position":4,"match_text":""}]}]})"
            "\n");
  Detail = {{"D*", {{"DOG", 16}, {"DOT", 30}}}, {"BIRD", {}}};
  EXPECT_EQ(FormatDetail(false, Detail),
            R"({"result":false,"detail":[{"term":"D*","positions":[{"position":16,"match_text":"DOG"},)"
            R"({"position":30,"match_text":"DOT"}]},{"term":"BIRD","positions":[]}]})"
            "\n");
  EXPECT_EQ(FormatDetail(false, {}), "{\"result\":false,\"detail\":[]}\n");
}

TEST(FormatCodeTest, ValuesSeparatedByOneBlank) {
  qvx::TSegment Code;
  Code.AddCodes({0, "a"s, 0, "b \"q\""s, 4, 1});
  EXPECT_EQ(FormatCode(Code), "0 \"a\" 0 \"b \\\"q\\\"\" 4 1\n");

  qvx::TSegment Empty;
  EXPECT_EQ(FormatCode(Empty), "\n");

  // Values that search code never holds are written, not dropped.
  qvx::TSegment Odd;
  Odd.AddCodes({qvx::TCodeValue(), 2.5, qvx::TPositionList{3, 1}, -7});
  EXPECT_EQ(FormatCode(Odd), "null 2.5 [3,1] -7\n");
}

qvx::TQVXKTFileRecord SampleRecord() {
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = "./sub/";
  Rec.FileName = "caf\xe9 \"1\".txt";
  Rec.AttributeText = "ra";
  Rec.Size = 3000000000;
  Rec.CreateDate = 0;  // what the record holds for a time it cannot express
  Rec.LastAccessDate = qvx::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
  Rec.LastModifiedDate = qvx::EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
  return Rec;
}

TEST(FormatEntryTest, PathAndFields) {
  using F = EntryField;
  const qvx::TQVXKTFileRecord Rec = SampleRecord();
  EXPECT_EQ(FormatEntry(Rec, {}, false), "./sub/caf\xe9 \"1\".txt\n");
  EXPECT_EQ(FormatEntry(Rec, {F::Size, F::Name, F::Created, F::Modified}, false),
            "3000000000\tcaf\xe9 \"1\".txt\t\t1999-12-31T23:59:58\n");
}

// TZ set for one scope, and put back as it was.
class ZoneGuard {
public:
  explicit ZoneGuard(const char* Zone) {
    if (const char* Old = std::getenv("TZ")) FOld = Old;
    ::setenv("TZ", Zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  std::optional<std::string> FOld;
};

TEST(FormatEntryTest, JsonPathFieldsAndHits) {
  using F = EntryField;
  const ZoneGuard Zone("UTC0");
  qvx::TQVXKTFileRecord Rec = SampleRecord();
  // Names that are not UTF-8 are their bytes in base64; "./sub/caf\xe9 \"1\".txt".
  EXPECT_EQ(FormatEntry(Rec, {F::Name, F::Accessed}, true),
            R"({"path":{"bytes":"Li9zdWIvY2Fm6SAiMSIudHh0"},"name":{"bytes":"Y2Fm6SAiMSIudHh0"},)"
            R"("accessed":"2001-02-03T04:05:06.000+00:00","hits":[]})"
            "\n");
  EXPECT_EQ(FormatEntry(Rec, AllEntryFields(), true),
            R"({"path":{"bytes":"Li9zdWIvY2Fm6SAiMSIudHh0"},"dir":"./sub/","name":{"bytes":"Y2Fm6SAiMSIudHh0"},)"
            R"("attr":"ra","size":3000000000,"created":null,"accessed":"2001-02-03T04:05:06.000+00:00",)"
            R"("modified":"1999-12-31T23:59:58.000+00:00","hits":[]})"
            "\n");

  // Hits in the order given, each text and line as the file holds them:
  // UTF-8 as a string (control bytes escaped), anything else as bytes; a
  // line cut before its start says the column it begins at.
  Rec.FileName = "caf\xc3\xa9.txt";
  const std::vector<EntryHit> Hits = {
      {"CAF\xc9", 0, 1, 1, "caf\xe9", "caf\xe9", 1},
      {"CAF*", 10, 2, 3, "Caf\xc3\xa9", "a Caf\xc3\xa9", 1},
      {"A\tB", 20, 3, 1, "a\tb", "a\tb cut", 4},
  };
  EXPECT_EQ(FormatEntry(Rec, {F::Size}, true, Hits),
            "{\"path\":\"./sub/caf\xc3\xa9.txt\",\"size\":3000000000,\"hits\":["
            R"({"term":{"bytes":"Q0FGyQ=="},"offset":0,"line":1,"column":1,"text":{"bytes":"Y2Fm6Q=="},)"
            R"("line_text":{"bytes":"Y2Fm6Q=="},"line_column":1},)"
            "{\"term\":\"CAF*\",\"offset\":10,\"line\":2,\"column\":3,\"text\":\"Caf\xc3\xa9\","
            "\"line_text\":\"a Caf\xc3\xa9\",\"line_column\":1},"
            R"({"term":"A\tB","offset":20,"line":3,"column":1,"text":"a\tb","line_text":"a\tb cut","line_column":4}]})"
            "\n");
  // The tab-separated form takes no hits and keeps its dates as they were.
  EXPECT_EQ(FormatEntry(Rec, {F::Name, F::Modified}, false, Hits), "caf\xc3\xa9.txt\t1999-12-31T23:59:58\n");
}

TEST(JsonTextTest, Utf8StringOrBase64Bytes) {
  struct Case {
    std::string In, Out;
  };
  const Case Cases[] = {
      {"", R"("")"},
      {"a\"b\x01", R"("a\"b\u0001")"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      // Text in other scripts, with its quotation marks and dashes, is
      // itself; only its control characters are escaped.
      {"\xc2\xab\xd0\x9c\xd0\x98\xd0\xa0\xc2\xbb \xe2\x80\x94 \xe2\x80\x9c\xce\xa9\xe2\x80\x9d\n",
       "\"\xc2\xab\xd0\x9c\xd0\x98\xd0\xa0\xc2\xbb \xe2\x80\x94 \xe2\x80\x9c\xce\xa9\xe2\x80\x9d\\n\""},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba\xc2\x9b",
       "\"\xc5\x81\xc3\xb3"
       "d\xc5\xba\\u009b\""},
      // The base64 padding for one, two and no bytes left over.
      {"\xff", R"({"bytes":"/w=="})"},
      {"\xfb\xff", R"({"bytes":"+/8="})"},
      {"ab\xe9", R"({"bytes":"YWLp"})"},
      {"foob\xe9r", R"({"bytes":"Zm9vYuly"})"},
      // Malformed UTF-8 anywhere makes the whole text bytes: overlong,
      // surrogate, cut short at the end.
      {"ok\xc0\xaf", R"({"bytes":"b2vArw=="})"},
      {"\xed\xa0\x80", R"({"bytes":"7aCA"})"},
      {"x\xe2\x82", R"({"bytes":"eOKC"})"},
      // One bad byte after valid Cyrillic: all of it bytes.
      {"\xd0\x9c\xd0\x98\xd0", R"({"bytes":"0JzQmNA="})"},
  };
  for (const Case& C : Cases) EXPECT_EQ(JsonText(C.In), C.Out) << C.Out;
  EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
}

TEST(FormatJsonDateTest, MillisecondsAndTheOffsetOfThatTime) {
  struct Case {
    const char* Zone;
    qvx::TDateTime Value;
    std::string Out;
  };
  const Case Cases[] = {
      {"UTC0", qvx::EncodeDateTime(2026, 12, 23, 15, 27, 24, 123), R"("2026-12-23T15:27:24.123+00:00")"},
      {"<+0530>-5:30", qvx::EncodeDateTime(2024, 2, 29, 0, 0, 0, 7), R"("2024-02-29T00:00:00.007+05:30")"},
      // Summer and winter time of one zone: the offset of that date, not of today.
      {"CET-1CEST,M3.5.0,M10.5.0/3", qvx::EncodeDateTime(2024, 7, 1, 12, 0, 0, 999),
       R"("2024-07-01T12:00:00.999+02:00")"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", qvx::EncodeDateTime(2024, 1, 1, 12, 0, 0, 0),
       R"("2024-01-01T12:00:00.000+01:00")"},
      {"<-0330>3:30", qvx::EncodeDateTime(1999, 12, 31, 23, 59, 59, 500), R"("1999-12-31T23:59:59.500-03:30")"},
      {"UTC0", 0, "null"},
      {"UTC0", 1e12, "null"},
  };
  for (const Case& C : Cases) {
    const ZoneGuard Zone(C.Zone);
    EXPECT_EQ(FormatJsonDate(C.Value), C.Out) << C.Zone;
  }
}

TEST(FormatEntryTest, FieldNamesRoundTrip) {
  for (EntryField F : AllEntryFields()) EXPECT_EQ(EntryFieldNamed(EntryFieldName(F)), F);
  EXPECT_FALSE(EntryFieldNamed("path"));
  EXPECT_EQ(EntryFieldResult(EntryField::Modified), qvx::srsLastModifiedDate);
}

TEST(FormatDateTest, SecondsAndNoDate) {
  EXPECT_EQ(FormatDate(qvx::EncodeDateTime(2024, 2, 29, 0, 0, 0, 0)), "2024-02-29T00:00:00");
  // Milliseconds are cut, not rounded into the next second.
  EXPECT_EQ(FormatDate(qvx::EncodeDateTime(2024, 3, 1, 12, 30, 15, 999)), "2024-03-01T12:30:15");
  EXPECT_EQ(FormatDate(0), "");
  EXPECT_EQ(FormatDate(1e12), "");
}

}  // namespace
}  // namespace qvxgrep
