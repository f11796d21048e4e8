// Command-line reading and language choice of the launcher.
#include "launcher/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace launcher {

LauncherOptions ParseCommandLine(const std::string& commandLine) {
    LauncherOptions options;
    const std::string text = commandLine.substr(0, kMaxCommandLine);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string token = text.substr(pos, end - pos);
        pos = end;
        if (token.size() < 2 || token[0] != '-') continue;
        const std::string value = token.substr(2);
        switch (token[1]) {
            case 'L':
                options.language = value.substr(0, kMaxLanguageText);
                break;
            case 'D':
                options.deviceId = value;
                break;
            case 'I':
                options.useAddressLibrary = true;
                break;
            case 'S':
                options.page = value;
                break;
            default:
                break;  // lower-case letters and unknown options are ignored
        }
    }
    return options;
}

int ChooseLanguage(const std::string& languageOption, int userLanguage) {
    if (languageOption.empty()) return userLanguage & 0x3FF;
    // The conversion of the Windows build: a 32-bit long, so a number too large for it stops
    // at its largest value (and too small at its smallest), whatever the width of this
    // system's long.
    long long language = std::strtoll(languageOption.c_str(), nullptr, 16);
    if (language > INT32_MAX) language = INT32_MAX;
    if (language < INT32_MIN) language = INT32_MIN;
    return static_cast<int>(language & 0x3FF);
}

}  // namespace launcher
