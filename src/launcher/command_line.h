// The launcher's command-line options and the choice of its language.
#pragma once

#include <string>

namespace launcher {

// The longest command line the launcher reads; the rest is not looked at.
constexpr std::size_t kMaxCommandLine = 255;
// The longest -L value parsed; longer values are cut, as the original fixed field did.
constexpr std::size_t kMaxLanguageText = 11;

struct LauncherOptions {
    std::string language;            // -L value, empty when absent
    std::string deviceId;            // -D value, empty when absent
    std::string page;                // -S value, empty when absent
    bool useAddressLibrary = false;  // -I given
};

// Splits the text after the program name at blanks (runs of blanks count once, tabs are no
// separators) and reads the upper-case options -L, -D, -I and -S; the last of each counts.
LauncherOptions ParseCommandLine(const std::string& commandLine);

// The primary language (low 10 bits): the -L value read as base 16 when not empty, else the
// user's default language.
int ChooseLanguage(const std::string& languageOption, int userLanguage);

}  // namespace launcher
