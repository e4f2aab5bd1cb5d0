#include <gtest/gtest.h>

#include <string>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/TextModel.h>

namespace qvx {
namespace {

TEST(TextModel, NamesTheirKindOrAreRefused) {
  for (const char* Name : {"UTF-8", "utf8", "Utf-8"}) EXPECT_EQ(QVXKTTextKindOf(Name), TQVXKTTextKind::Utf8) << Name;
  for (const char* Name : {"Latin-1", "ISO-8859-1", "Windows-1252", "KOI8-R", "cp437", "ISO-8859-15"})
    EXPECT_EQ(QVXKTTextKindOf(Name), TQVXKTTextKind::SingleByte) << Name;
  for (const char* Name : {"", "nosuch", "Shift_JIS", "GB18030", "UTF-16LE"}) {
    try {
      QVXKTTextKindOf(Name);
      ADD_FAILURE() << Name << " was taken";
    } catch (const EConvertError& E) {
      EXPECT_NE(std::string(E.what()).find(std::string("\"") + Name + "\""), std::string::npos) << E.what();
    }
  }
}

}  // namespace
}  // namespace qvx
