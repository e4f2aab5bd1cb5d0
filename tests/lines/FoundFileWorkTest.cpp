#include <qvx/lines/FoundFileWork.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace qvx {
namespace {

// What is made is handed over once, with the file it was made for; past
// the held limit nothing more is made until something is let go of; a file
// whose bytes were not at hand comes without them; what Make raises goes
// through, and holds nothing.
TEST(FoundFileWorkTest, MadeHeldAndHandedOver) {
  TQVXKTFoundFileWork Work(
      [](const std::string& Dir, const std::string& Name, const char* Bytes, int64_t Size, int64_t& Held) {
        if (Name == "bad") throw std::runtime_error("cannot");
        if (Name == "none") return std::shared_ptr<void>();
        Held = 60;
        return std::static_pointer_cast<void>(
            std::make_shared<std::string>(Dir + Name + "=" + (Bytes ? std::string(Bytes, size_t(Size)) : "?")));
      },
      100);
  std::shared_ptr<void> A = Work.Passed("d/", "a", "xy", 2);
  ASSERT_TRUE(A);
  EXPECT_EQ(Work.Held(), 60);
  EXPECT_FALSE(Work.Passed("d/", "none", "", 0));
  std::shared_ptr<void> B = Work.Passed("d/", "b", nullptr, 0);
  ASSERT_TRUE(B);
  EXPECT_EQ(Work.Held(), 120);
  EXPECT_FALSE(Work.Passed("d/", "c", "z", 1)) << "over the held limit";

  Work.Found(std::move(A));
  const std::shared_ptr<std::string> Got = Work.Take<std::string>();
  ASSERT_TRUE(Got);
  EXPECT_EQ(*Got, "d/a=xy");
  EXPECT_FALSE(Work.Take<std::string>()) << "handed over once";
  Work.Found(std::move(B));
  EXPECT_EQ(*Work.Take<std::string>(), "d/b=?");
  EXPECT_EQ(Work.Held(), 60) << "b let go of";
  EXPECT_THROW(Work.Passed("d/", "bad", "", 0), std::runtime_error);
  EXPECT_EQ(Work.Held(), 60);
}

}  // namespace
}  // namespace qvx
