// Every result that a public header names reaches the user in words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "confyr.h"
#include "messages.h"
#include "sensat.h"
#include "tallyr.h"

namespace {

TEST(ResultWordsTest, EveryNamedResultHasWords) {
    struct Case {
        const char* library;
        std::string (*words)(int);
        std::vector<int> results;
    };
    const std::vector<Case> cases{
        {"Sensat",
         kitctl::SensatResultText,
         {SENSAT_OK, SENSAT_PREPARED, SENSAT_TIMED_OUT, SENSAT_NO_DEVICE, SENSAT_START_FAILED,
          SENSAT_SWITCH_FAILED}},
        {"Confyr",
         kitctl::ConfyrResultText,
         {CONFYR_OK, CONFYR_SETTINGS_FILE_UNREADABLE, CONFYR_UNKNOWN_MODEL,
          CONFYR_INVALID_MODEM_ADDRESS, CONFYR_NO_CONNECTION, CONFYR_WATCHDOG_NOT_STARTED,
          CONFYR_SESSION_ENDED, CONFYR_LINE_TOO_LONG, CONFYR_INVALID_ARGUMENT,
          CONFYR_INTERNAL_FAILURE, CONFYR_CONTROL_BYTE}},
        {"Tallyr",
         kitctl::TallyrResultText,
         {TALLYR_OK, TALLYR_NO_SETTINGS_FILE, TALLYR_NO_SETTINGS, TALLYR_ADDRESS_INVALID,
          TALLYR_NO_CONNECTION, TALLYR_ALREADY_RUNNING, TALLYR_SESSION_ENDED, TALLYR_STATUS_BUSY,
          TALLYR_CONTROL_BYTE}},
    };
    for (const Case& c : cases) {
        for (const int result : c.results) {
            const std::string text = c.words(result);
            EXPECT_EQ(std::string::npos, text.find("unknown")) << c.library << " " << text;
            EXPECT_NE(std::string::npos, text.find("(result " + std::to_string(result) + ")"))
                << c.library << " " << text;
        }
        // A result no header names is still shown with its number.
        EXPECT_NE(std::string::npos, c.words(99).find("unknown result (result 99)")) << c.library;
    }
    EXPECT_NE(std::string::npos, kitctl::SensatResultText(SENSAT_SWITCH_FAILED).find("nmcli"));
}

}  // namespace
