// The user's language on Linux: the locale variables, in the C library's order.
#include <gtest/gtest.h>

#include <string>

#include "platform/env_vars.h"
#include "platform/os_info.h"

namespace {

// Every row sets all three variables, since a value left by the machine or by the row before could
// outrank the one under test.
TEST(UserLanguageTest, FromTheLocaleVariables) {
    const char* const kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = platform::GetEnvironmentValue(kNames[i]);
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        std::uint16_t id;
    };
    // An empty variable passes the choice on: "", "pl_PL", "fr_FR" gives 0x0415, from the second.
    // The ".UTF-8" and "@euro" endings do not stop a match, and "C" or three empty values give
    // 0x0409.
    const Case cases[] = {
        {"", "", "fr_FR.UTF-8", 0x040C},
        {"", "pl_PL", "fr_FR", 0x0415},
        {"de_DE@euro", "pl_PL", "fr_FR", 0x0407},
        {"", "", "C", 0x0409},
        {"", "", "", 0x0409},
        {"", "", "ru_RU.KOI8-R", 0x0419},
    };
    for (const Case& c : cases) {
        platform::SetEnvironmentValue("LC_ALL", c.all);
        platform::SetEnvironmentValue("LC_MESSAGES", c.messages);
        platform::SetEnvironmentValue("LANG", c.lang);
        EXPECT_EQ(platform::UserDefaultLanguageId(), c.id) << c.all << c.messages << c.lang;
    }
    // EXPECT_EQ lets the loop go on after a mismatch, so a failed row still reaches this restore.
    for (int i = 0; i < 3; ++i) platform::SetEnvironmentValue(kNames[i], saved[i]);
}

}  // namespace
