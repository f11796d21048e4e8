// libFuzzer target: Startiva's command line, whatever a shortcut or another program passes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "launcher/command_line.h"

namespace {

// The rules once more: the first 255 characters, words split at blanks, the last -L, -D, -S
// and any -I counting; -L's value cut to 11 characters.
launcher::LauncherOptions Expected(const std::string& commandLine) {
    launcher::LauncherOptions options;
    const std::string text = commandLine.substr(0, launcher::kMaxCommandLine);
    std::string word;
    auto take = [&options](const std::string& w) {
        if (w.size() < 2 || w[0] != '-') return;
        if (w[1] == 'L') options.language = w.substr(2, launcher::kMaxLanguageText);
        if (w[1] == 'D') options.deviceId = w.substr(2);
        if (w[1] == 'S') options.page = w.substr(2);
        if (w[1] == 'I') options.useAddressLibrary = true;
    };
    for (const char c : text) {
        if (c == ' ') {
            take(word);
            word.clear();
        } else {
            word += c;
        }
    }
    take(word);
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const launcher::LauncherOptions options = launcher::ParseCommandLine(line);
    const launcher::LauncherOptions expected = Expected(line);
    FUZZ_CHECK(options.language == expected.language);
    FUZZ_CHECK(options.deviceId == expected.deviceId);
    FUZZ_CHECK(options.page == expected.page);
    FUZZ_CHECK(options.useAddressLibrary == expected.useAddressLibrary);
    for (const std::string* value : {&options.language, &options.deviceId, &options.page}) {
        FUZZ_CHECK(value->find(' ') == std::string::npos);
        FUZZ_CHECK(value->size() < launcher::kMaxCommandLine);
    }
    FUZZ_CHECK(options.language.size() <= launcher::kMaxLanguageText);

    // What lies past the 255th character is never looked at.
    if (size >= launcher::kMaxCommandLine) {
        const launcher::LauncherOptions longer =
            launcher::ParseCommandLine(line + " -Lffff -I -Dx");
        FUZZ_CHECK(longer.language == options.language && longer.deviceId == options.deviceId &&
                   longer.useAddressLibrary == options.useAddressLibrary);
    }

    // The language is a primary language: 10 bits, whatever -L holds.
    for (const int user : {0, 0x40C, -1, 0x7FFFFFFF}) {
        const int language = launcher::ChooseLanguage(options.language, user);
        FUZZ_CHECK(language >= 0 && language <= 0x3FF);
        if (options.language.empty()) FUZZ_CHECK(language == (user & 0x3FF));
    }
    return 0;
}
