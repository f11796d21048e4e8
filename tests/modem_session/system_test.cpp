// The session's ties to the system: the "Telnet" settings section, the trace switch in the
// registry, and the trace log's place and date order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "modem_session/session_settings.h"
#include "modem_session/session_trace.h"
#include "platform/env_vars.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/trace_file.h"
#include "registry_sandbox.h"
#include "test_files.h"

namespace modem_session {
namespace {

// Binary mode keeps the line ends exactly as the test spells them on either system. The unnamed
// stream is closed at the end of its statement, so the file is complete before the path is
// returned.
std::string WriteSettings(const test_files::TempDir& dir, const std::string& body) {
    std::string path = dir.File("kit.ini");
    std::ofstream(path, std::ios::binary) << body;
    return path;
}

TEST(SessionSettingsFile, EveryKeyIsRead) {
    test_files::TempDir dir;
    // Another section comes first, so the reader has to find [Telnet]. The quotes keep the blank
    // at the end of a pattern and are not part of the value, and "=>" has an equals sign inside
    // the value itself.
    std::string path = WriteSettings(dir,
                                     "[RouterType]\r\nName=NodraV7K8\r\n"
                                     "[Telnet]\r\n"
                                     "IpAddress=192.168.1.254\r\n"
                                     "Port=2323\r\n"
                                     "LoginPattern=\"Login: \"\r\n"
                                     "PasswordPattern=\"Password: \"\r\n"
                                     "Login=admin\r\n"
                                     "Password=p4ss\r\n"
                                     "PromptPattern=\"=>\"\r\n"
                                     "CmdAcknoledge=Done\r\n"
                                     "EnterKey=13\r\n"
                                     "ExitKey=4\r\n"
                                     "PasswordErrorPattern=Bad password\r\n");
    SessionSettings s;
    EXPECT_EQ(ReadSessionSettings(path.c_str(), &s), 0);
    EXPECT_STREQ(s.IpAddress, "192.168.1.254");
    EXPECT_EQ(s.Port, 2323);
    EXPECT_STREQ(s.LoginPattern, "Login: ");
    EXPECT_STREQ(s.PasswordPattern, "Password: ");
    EXPECT_STREQ(s.Login, "admin");
    EXPECT_STREQ(s.Password, "p4ss");
    EXPECT_STREQ(s.PromptPattern, "=>");
    EXPECT_STREQ(s.CmdAcknoledge, "Done");
    EXPECT_EQ(s.EnterKey, 13);
    EXPECT_EQ(s.ExitKey, 4);
    EXPECT_STREQ(s.PasswordErrorPattern, "Bad password");
}

TEST(SessionSettingsFile, MissingSectionOrFileGivesTheDefaults) {
    test_files::TempDir dir;
    std::string noSection = WriteSettings(dir, "[RouterType]\r\nName=NodraV7K8\r\n");
    // A file without the section and a file that does not exist must give the same result.
    for (const std::string& path : {noSection, dir.File("absent.ini")}) {
        SessionSettings s;
        CopyHostValue(s.Login, "stale");  // every field is written, also with its default
        s.Port = 99;
        // The return value is 0 here as well, so it does not tell a caller that the settings are
        // missing.
        EXPECT_EQ(ReadSessionSettings(path.c_str(), &s), 0);
        EXPECT_STREQ(s.IpAddress, "");
        // The standard telnet port replaces the stale 99; a missing key does not leave the old
        // number in place.
        EXPECT_EQ(s.Port, 23);
        EXPECT_STREQ(s.LoginPattern, "");
        EXPECT_STREQ(s.PasswordPattern, "");
        EXPECT_STREQ(s.Login, "");
        EXPECT_STREQ(s.Password, "");
        EXPECT_STREQ(s.PromptPattern, "");
        EXPECT_STREQ(s.CmdAcknoledge, "");
        EXPECT_EQ(s.EnterKey, 0);
        EXPECT_EQ(s.ExitKey, 0);
    }
}

// Every text is longer than its limit, so each comparison shows where the cut falls: 30 characters
// become 18 for the address, 100 become 78 for the login pattern, and 50 become 38 for the others.
TEST(SessionSettingsFile, LongTextsAreCutToTheirLimits) {
    test_files::TempDir dir;
    const std::string hundred(100, 'L'), fifty(50, 'x'), thirty(30, '1');
    std::string body = "[Telnet]\r\nIpAddress=" + thirty + "\r\nLoginPattern=" + hundred + "\r\n";
    for (const char* key : {"PasswordPattern", "Login", "Password", "PromptPattern",
                            "CmdAcknoledge", "PasswordErrorPattern"}) {
        body += std::string(key) + "=" + fifty + "\r\n";
    }
    std::string path = WriteSettings(dir, body);
    SessionSettings s;
    ReadSessionSettings(path.c_str(), &s);
    EXPECT_EQ(std::string(s.IpAddress), thirty.substr(0, 18));
    EXPECT_EQ(std::string(s.LoginPattern), hundred.substr(0, 78));
    for (const char* field : {s.PasswordPattern, s.Login, s.Password, s.PromptPattern,
                              s.CmdAcknoledge, s.PasswordErrorPattern}) {
        EXPECT_EQ(std::string(field), fifty.substr(0, 38));
    }
}

// Values from the host may be one character longer than those from the file: the address keeps 19
// instead of 18, and the login 39 instead of 38.
TEST(SessionSettingsFile, HostValuesAreCutToTheFieldLessOne) {
    SessionSettings s;
    CopyHostValue(s.IpAddress, std::string(30, '9').c_str());
    EXPECT_EQ(std::string(s.IpAddress), std::string(19, '9'));
    CopyHostValue(s.Login, std::string(50, 'u').c_str());
    EXPECT_EQ(std::string(s.Login), std::string(39, 'u'));
    CopyHostValue(s.Password, nullptr);  // no value from the host: the field stays
    CopyHostValue(s.Password, "pw");
    CopyHostValue(s.Password, nullptr);
    EXPECT_STREQ(s.Password, "pw");
    CopyHostValue(s.Password, "");  // an empty value empties it
    EXPECT_STREQ(s.Password, "");
}

// The trace switch lives under HKEY_LOCAL_MACHINE; the sandbox gives the Linux store a file
// of its own, and the value is put back as it was on Windows.
class TraceSwitch : public ::testing::Test {
  protected:
    // Set creates this same path one level at a time from its own literals, so a change here has
    // to be made there too.
    static constexpr const char* kKey = "Software\\Taliq\\NodraV7K8";
    // Saves type, bytes and length before clearing, so that TearDown can put the value back
    // unchanged. Each test then starts without a value.
    void SetUp() override {
        // Goes in as the room in saved_ and comes back as the length of the data, which is what
        // TearDown must write.
        std::uint32_t size = sizeof(saved_);
        platform::RegKey key = 0;
        // If the key is absent, hadValue_ stays false and TearDown only clears.
        if (platform::RegOpen(platform::kHkeyLocalMachine, kKey, platform::RegAccess::Read, &key)) {
            hadValue_ = platform::RegQuery(key, "TelnetTrace", &savedType_, saved_, &size);
            savedSize_ = size;
            platform::RegClose(key);
        }
        Clear();
    }
    void TearDown() override {
        // Removes what the test left behind first, so a machine that had no value ends without
        // one.
        Clear();
        if (hadValue_) Set(savedType_, saved_, savedSize_);
    }
    void Clear() {
        platform::RegKey key = 0;
        // Opens the key without creating it: where there is no key there is nothing to delete.
        // Deleting needs more than the read access that SetUp asks for.
        if (platform::RegOpen(platform::kHkeyLocalMachine, kKey, platform::RegAccess::All, &key)) {
            // The result is ignored because a value that is already gone is the wanted state.
            platform::RegDeleteValue(key, "TelnetTrace");
            platform::RegClose(key);
        }
    }
    // A failed ASSERT leaves only this function, not the test that called it; the test goes on and
    // is reported as failed.
    void Set(std::uint32_t type, const void* data, std::uint32_t size) {
        platform::RegKey parent = 0, key = 0;
        ASSERT_TRUE(platform::RegCreate(platform::kHkeyLocalMachine, "Software", &parent));
        platform::RegKey taliq = 0;
        ASSERT_TRUE(platform::RegCreate(parent, "Taliq", &taliq));
        ASSERT_TRUE(platform::RegCreate(taliq, "NodraV7K8", &key));
        EXPECT_TRUE(platform::RegSet(key, "TelnetTrace", type, data, size));
        platform::RegClose(key);
        platform::RegClose(taliq);
        platform::RegClose(parent);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so saving and restoring
    // both happen inside the sandbox.
    kit_test::RegistrySandbox sandbox_;
    bool hadValue_ = false;
    std::uint32_t savedType_ = 0, savedSize_ = 0;
    unsigned char saved_[256] = {};
};

TEST_F(TraceSwitch, OnOnlyWhenTheDataBeginsWithOne) {
    EXPECT_FALSE(ReadTraceSwitch());  // no value
    struct Case {
        const char* text;
        bool on;
    };
    // Only the first character decides: "10" is on although it is not "1", and "01" is off
    // although its number is one.
    for (const Case& c : {Case{"1", true}, Case{"10", true}, Case{"0", false}, Case{"", false},
                          Case{"01", false}}) {
        // The length counts the closing zero, as registry strings do, so even the empty text
        // stores one byte.
        Set(platform::kRegSz, c.text, static_cast<std::uint32_t>(std::strlen(c.text) + 1));
        EXPECT_EQ(ReadTraceSwitch(), c.on) << '"' << c.text << '"';
    }
    const std::uint32_t dword = '1';  // first byte '1' in the stored little-endian data
    Set(platform::kRegDword, &dword, sizeof(dword));
    EXPECT_TRUE(ReadTraceSwitch());
    // The '1' in second place must not count, and the binary type makes no difference to the rule.
    const unsigned char binary[] = {'2', '1'};
    Set(platform::kRegBinary, binary, sizeof(binary));
    EXPECT_FALSE(ReadTraceSwitch());
}

// The Linux build puts the Windows directory in a state folder the environment may name;
// the Windows build ignores that variable and uses the real Windows directory.
class SystemTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        savedState_ = platform::GetEnvironmentValue("TELLURA_STATE_DIR");
        savedLocale_ = platform::GetEnvironmentValue("LC_ALL");
        // Set before a test creates its trace, so that on Linux the log lands in the temporary
        // folder.
        platform::SetEnvironmentValue("TELLURA_STATE_DIR", dir_.Path());
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run later.
    void TearDown() override {
        platform::SetEnvironmentValue("TELLURA_STATE_DIR", savedState_);
        platform::SetEnvironmentValue("LC_ALL", savedLocale_);
    }
    // Lives until after TearDown, so the folder is removed only when the environment no longer
    // names it.
    test_files::TempDir dir_;
    std::string savedState_, savedLocale_;
};

TEST_F(SystemTrace, LogIsTaliqLogInTheWindowsDirectory) {
    SessionTrace trace(true);
    ASSERT_TRUE(trace.Enabled());
    EXPECT_EQ(trace.Path(), platform::WindowsDirectory() + platform::PathSeparator() + "Taliq.log");
    // The number helps to tell this entry from others, since on Windows the log is the one in the
    // real Windows directory.
    const std::string title = "Buffer Received " + std::to_string(std::rand());
    trace.Write(title.c_str(), "abc\r", 4);
    std::string text = test_files::Read(trace.Path());
    // Searches instead of comparing the whole file, because the time before the title varies. The
    // four bytes of "abc" and the carriage return must appear as 61 62 63 0d.
    std::size_t at = text.find(title + platform::TextLineEnd() + "  61 62 63 0d");
    EXPECT_NE(at, std::string::npos);
}

TEST_F(SystemTrace, DisabledTraceCreatesNoFile) {
    SessionTrace trace(false);
    trace.Write("Buffer Received", "abc", 3);
    // A disabled trace has no path at all, so a caller must not expect a file name from it.
    EXPECT_TRUE(trace.Path().empty());
    EXPECT_FALSE(test_files::Exists(dir_.File("Taliq.log")));
}

TEST_F(SystemTrace, DayFirstOnlyForFrenchFrance) {
    // Where the locale follows the environment (Linux), try both; elsewhere the user's own.
    for (const char* locale : {"fr_FR.UTF-8", "en_US.UTF-8", "fr_CA.UTF-8"}) {
        platform::SetEnvironmentValue("LC_ALL", locale);
        SessionTrace trace(true);
        // The expected value comes from the locale id in force, not from the name just set, so the
        // check also holds where the variable has no effect. Canadian French shows that the
        // language alone is not enough.
        EXPECT_EQ(trace.DayFirst(),
                  platform::UserDefaultLocaleId() == SessionTrace::kFrenchFranceLocale)
            << locale;
    }
    platform::SetEnvironmentValue("LC_ALL", "fr_FR.UTF-8");
    if (platform::UserDefaultLocaleId() == SessionTrace::kFrenchFranceLocale) {
        EXPECT_TRUE(SessionTrace(true).DayFirst());
        platform::SetEnvironmentValue("LC_ALL", "en_US.UTF-8");
        // 0x0409 is the Windows locale id for US English. Checking it first shows that the switch
        // took effect before the date order is judged.
        EXPECT_EQ(platform::UserDefaultLocaleId(), 0x0409);
        EXPECT_FALSE(SessionTrace(true).DayFirst());
    }
}

}  // namespace
}  // namespace modem_session
