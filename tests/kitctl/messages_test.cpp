// Every result that a public header names reaches the user in words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "confyr.h"
#include "messages.h"
#include "sensat.h"
#include "tallyr.h"

namespace {

// The lists below are written by hand, so a result added to one of the headers is tested only once
// it is added to its row here too.
TEST(ResultWordsTest, EveryNamedResultHasWords) {
    struct Case {
        const char* library;
        // A plain function pointer lets the three libraries' functions share one loop, since each
        // takes the result as an int.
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
    // The number 99, tried once per library after its named results, must stay unused by all three
    // headers.
    for (const Case& c : cases) {
        for (const int result : c.results) {
            const std::string text = c.words(result);
            // The word "unknown" marks the fallback text, so the words for a named result must not
            // contain it anywhere.
            EXPECT_EQ(std::string::npos, text.find("unknown")) << c.library << " " << text;
            // The closing bracket is part of the search, so that "(result 1)" is not found in
            // "(result 10)".
            EXPECT_NE(std::string::npos, text.find("(result " + std::to_string(result) + ")"))
                << c.library << " " << text;
        }
        // A result no header names is still shown with its number.
        EXPECT_NE(std::string::npos, c.words(99).find("unknown result (result 99)")) << c.library;
    }
    // The loop checks only the number and the absence of "unknown", so the tool's name in this
    // text needs its own check.
    EXPECT_NE(std::string::npos, kitctl::SensatResultText(SENSAT_SWITCH_FAILED).find("nmcli"));
}

// How far a session came, in the order it goes: each stage names what it reached and, where it
// stopped, the settings to compare; a login or password the file does not ask is not named.
TEST(SessionReachTextTest, NamesTheLastStageReached) {
    struct Case {
        const char* name;
        kitctl::SessionReach reach;
        const char* words;  // the text begins with these
        const char* hint;   // and names this setting (empty: none expected)
    };
    // The two "asked" flags say what the settings call for, not how far the session came: "nothing
    // listening" has both true although it never connected. The other four are the stages reached.
    auto reach = [](bool connected, bool loginAsked, bool loginSent, bool passwordAsked,
                    bool passwordSent, bool promptSeen) {
        kitctl::SessionReach r;
        r.connected = connected;
        r.loginAsked = loginAsked;
        r.loginSent = loginSent;
        r.passwordAsked = passwordAsked;
        r.passwordSent = passwordSent;
        r.promptSeen = promptSeen;
        return r;
    };
    // Two rows stop after the password was sent, with different hints: Password where a login was
    // asked, PromptPattern where none was.
    const std::vector<Case> cases{
        {"nothing listening", reach(false, true, false, true, false, false), "not connected", ""},
        {"silent peer", reach(true, true, false, true, false, false),
         "connected, no login prompt seen", "LoginPattern"},
        {"unknown password prompt", reach(true, true, true, true, false, false),
         "connected, login prompt seen, user name sent, no password prompt seen",
         "PasswordPattern"},
        {"wrong password", reach(true, true, true, true, true, false),
         "connected, login prompt seen, user name sent, password sent, prompt not seen",
         "Password"},
        {"login works", reach(true, true, true, true, true, true),
         "connected, login prompt seen, user name sent, password sent, prompt seen", ""},
        {"no login asked", reach(true, false, false, true, true, false),
         "connected, password sent, prompt not seen", "PromptPattern"},
        {"nothing asked, no prompt", reach(true, false, false, false, false, false),
         "connected, prompt not seen", "PromptPattern"},
    };
    for (const Case& c : cases) {
        const std::string text = kitctl::SessionReachText(c.reach);
        // Position 0 means that the text begins with the words; whatever follows them, such as the
        // hint, is left open here.
        EXPECT_EQ(0u, text.find(c.words)) << c.name << ": " << text;
        if (c.hint[0] != '\0') {
            // The search is case-sensitive, so the stage "password sent" does not count as naming
            // the setting Password.
            EXPECT_NE(std::string::npos, text.find(c.hint)) << c.name;
        }
        // This covers the whole text, including what follows the words compared above.
        if (!c.reach.loginAsked) {
            EXPECT_EQ(std::string::npos, text.find("login prompt")) << c.name;
        }
    }
}

}  // namespace
