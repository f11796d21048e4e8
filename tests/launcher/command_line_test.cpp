// Command-line options and the language they choose.
#include <gtest/gtest.h>

#include "launcher/command_line.h"

namespace launcher {
namespace {

constexpr int kUserLanguage = 0x07;  // German: whatever the user runs, not a case below

struct CommandLineCase {
    const char* commandLine;
    int language;
    const char* deviceId;
    const char* page;
    bool useAddressLibrary;
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, GivesLanguageDeviceIdPageAndAddressLibrary) {
    const CommandLineCase& c = GetParam();
    const LauncherOptions options = ParseCommandLine(c.commandLine);
    EXPECT_EQ(ChooseLanguage(options.language, kUserLanguage), c.language);
    EXPECT_EQ(options.deviceId, c.deviceId);
    EXPECT_EQ(options.page, c.page);
    EXPECT_EQ(options.useAddressLibrary, c.useAddressLibrary);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTable,
    ::testing::Values(
        CommandLineCase{"-L40c", 0x0C, "", "", false},        // 0x40C cut to its low 10 bits
        CommandLineCase{"-Lc", 0x0C, "", "", false},          //
        CommandLineCase{"-L0x0c", 0x0C, "", "", false},       // strtol's optional prefix
        CommandLineCase{"-L", kUserLanguage, "", "", false},  // empty value: absent
        CommandLineCase{"", kUserLanguage, "", "", false},    //
        CommandLineCase{"-Lzz", 0, "", "", false},            // no digits: 0, shown in English
        CommandLineCase{"-L9zz", 0x09, "", "", false},  // parsing stops at the first non-digit
        // More than a 32-bit long holds stops at its largest (smallest) value on both systems.
        CommandLineCase{"-L100000409", 0x3FF, "", "", false},
        CommandLineCase{"-Lffffffff", 0x3FF, "", "", false},
        CommandLineCase{"-L-100000409", 0, "", "", false},
        CommandLineCase{"-L7ffffc09", 0x09, "", "", false},      // the largest that fits
        CommandLineCase{"-l409", kUserLanguage, "", "", false},  // lower case ignored
        CommandLineCase{"/L409", kUserLanguage, "", "", false},  // only '-' starts an option
        CommandLineCase{"-Ixyz", kUserLanguage, "", "", true},   // rest of -I ignored
        CommandLineCase{"-I", kUserLanguage, "", "", true},
        CommandLineCase{"-D", kUserLanguage, "", "", false},  // empty device id: absent
        CommandLineCase{"-Dxyz", kUserLanguage, "xyz", "", false},
        CommandLineCase{"-Sindex.htm -Sother.htm", kUserLanguage, "", "other.htm", false},
        CommandLineCase{"-L409 -L40c", 0x0C, "", "", false},        // the last one counts
        CommandLineCase{"-L40c -L", kUserLanguage, "", "", false},  // also when empty
        CommandLineCase{"   -L409    -Dabc  -Sx/y.htm  -I ", 0x09, "abc", "x/y.htm", true},
        CommandLineCase{"-L409\t-Dabc", 0x09, "", "", false},  // a tab is part of the value
        CommandLineCase{"-Q1 stray -Dz", kUserLanguage, "z", "", false},  // unknown ignored
        CommandLineCase{"-L0000000000409", 0x04, "", "", false}  // value cut to 11 characters
        ));

TEST(CommandLine, ReadsNoMoreThan255Characters) {
    const std::string fill(250, ' ');
    EXPECT_EQ(ParseCommandLine(fill + "-Dabc").deviceId, "abc");
    EXPECT_EQ(ParseCommandLine(fill + "-Dabcdef").deviceId, "abc");
    EXPECT_EQ(ParseCommandLine(fill + "  -Dabc").deviceId, "a");
}

}  // namespace
}  // namespace launcher
