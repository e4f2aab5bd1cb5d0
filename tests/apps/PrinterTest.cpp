#include "Printer.h"

#include <string>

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

TEST(FormatEntryTest, PathFieldsAndJson) {
  using F = EntryField;
  const qvx::TQVXKTFileRecord Rec = SampleRecord();
  EXPECT_EQ(FormatEntry(Rec, {}, false), "./sub/caf\xe9 \"1\".txt\n");
  EXPECT_EQ(FormatEntry(Rec, {F::Size, F::Name, F::Created, F::Modified}, false),
            "3000000000\tcaf\xe9 \"1\".txt\t\t1999-12-31T23:59:58\n");
  EXPECT_EQ(FormatEntry(Rec, {F::Name, F::Accessed}, true),
            R"({"name":"caf\u00e9 \"1\".txt","accessed":"2001-02-03T04:05:06"})"
            "\n");
  EXPECT_EQ(FormatEntry(Rec, AllEntryFields(), true),
            R"({"dir":"./sub/","name":"caf\u00e9 \"1\".txt","attr":"ra","size":3000000000,"created":null,)"
            R"("accessed":"2001-02-03T04:05:06","modified":"1999-12-31T23:59:58"})"
            "\n");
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
