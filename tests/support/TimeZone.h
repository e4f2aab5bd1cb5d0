// A test fixture that fixes the process's time zone for its lifetime and
// puts the previous one back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace qvx::testing {

class TimeZone {
public:
  explicit TimeZone(const char* Tz) {
    const char* Old = std::getenv("TZ");
    FHad = Old != nullptr;
    if (FHad) FOld = Old;
    setenv("TZ", Tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (FHad)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  bool FHad;
  std::string FOld;
};

}  // namespace qvx::testing
