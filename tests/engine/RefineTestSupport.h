// Helpers shared by the refine tests.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qvx::testing {

// Switches LC_CTYPE to a Latin-1 locale for one test: an installed one, or
// else one compiled with localedef into a scratch folder. Restores the
// previous locale when it goes.
class Latin1Locale {
public:
  Latin1Locale() {
    const char* Current = std::setlocale(LC_CTYPE, nullptr);
    FSaved = Current != nullptr ? Current : "C";
    for (const char* Name : {"fr_FR.ISO-8859-1", "fr_FR.iso88591", "de_DE.ISO-8859-1", "en_US.ISO-8859-1"})
      if (std::setlocale(LC_CTYPE, Name) != nullptr) {
        FActive = true;
        return;
      }
    std::error_code Ignored;
    FScratch = std::filesystem::temp_directory_path(Ignored) / ("qvx-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FScratch, Ignored);
    const std::string Command =
        "localedef -i fr_FR -f ISO-8859-1 '" + (FScratch / "fr_FR.ISO-8859-1").string() + "' >/dev/null 2>&1";
    if (std::system(Command.c_str()) != 0) return;
    ::setenv("LOCPATH", FScratch.c_str(), 1);
    FActive = std::setlocale(LC_CTYPE, "fr_FR.ISO-8859-1") != nullptr;
  }
  ~Latin1Locale() {
    std::setlocale(LC_CTYPE, FSaved.c_str());
    if (!FScratch.empty()) {
      ::unsetenv("LOCPATH");
      std::error_code Ignored;
      std::filesystem::remove_all(FScratch, Ignored);
    }
  }
  bool Active() const { return FActive; }

private:
  std::string FSaved;
  std::filesystem::path FScratch;
  bool FActive = false;
};

}  // namespace qvx::testing
