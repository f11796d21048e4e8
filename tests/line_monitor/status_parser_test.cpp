// Report parsing: keyword scanning, the ADSL report and the PPPoA/PPPoE profile lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "line_monitor/status_parser.h"

namespace line_monitor {
namespace {

// Runs the report parsers over tables of texts and compares each resulting field as a string. The
// two report tests pre-fill a whole MonitorStatus with 'x', run ReadAdslReport or
// ReadProfileReport on one case, and then check the parsed fields and one byte of a profile the
// call must not touch. Thanks to that garbage, an expected "" proves the parser wrote an empty
// value, not that it skipped the field. The last tests call ScanLine directly, for its return
// value and the point where each value ends.
MonitorStatus Filled() {
    MonitorStatus status;
    std::memset(&status, 'x', sizeof status);  // every field starts as garbage
    return status;
}

struct AdslCase {
    // Becomes the last part of the generated test name, so it must be unique within its table and
    // hold only letters, digits or underscores.
    const char* name;
    std::string report;
    std::string adslState, adslMode, upstream, downstream, attenuation, hec, crc;
};

class AdslReportTest : public ::testing::TestWithParam<AdslCase> {};

TEST_P(AdslReportTest, FieldsComeFromTheirKeywords) {
    const AdslCase& c = GetParam();
    MonitorStatus status = Filled();
    // The length is passed separately, so a report may hold a NUL byte, as CrNulIsALineEnd does.
    ReadAdslReport(c.report.data(), c.report.size(), &status);
    // Comparing with a std::string reads the field up to its NUL, so a value stored without a
    // terminator would run on into the 'x' bytes and fail.
    EXPECT_EQ(c.adslState, status.adslState);
    EXPECT_EQ(c.adslMode, status.adslMode);
    EXPECT_EQ(c.upstream, status.upstream);
    EXPECT_EQ(c.downstream, status.downstream);
    EXPECT_EQ(c.attenuation, status.attenuation);
    // No case supplies a value for this field, yet the parser has to empty it, since it too
    // started as garbage.
    EXPECT_STREQ("", status.reserved);
    EXPECT_EQ(c.hec, status.hecCounter);
    EXPECT_EQ(c.crc, status.crcCounter);
    // Nothing beyond the ADSL fields is written.
    EXPECT_EQ('x', status.pppoaState[0]);
}

// After name and report come the expected state, mode, upstream, downstream, attenuation, HEC and
// CRC. The state is "DOWN" unless the success line is found, and the STRATIPHY line overrides
// that. A value starting with a dash counts as empty, so "-5" gives "" just as "--" does. In
// CrNulIsALineEnd the explicit 33 is 15 bytes up to and including the NUL plus 18 for the second
// line; without it the string would stop at the NUL.
const AdslCase kAdslCases[] = {
    {"FullReport",
     "mon\r\nADSL Monitoring is Successful\r\n adslMode : G.dmt\r\n"
     "Upstream rate = 1024 kbps\r\nDownstream rate = 8128 kbps\r\n"
     "Attenuation (dB): 32.5\r\nHEC counter : 12\r\nCRC counter : 7\r\n=>",
     "UP", "G.dmt", "1024", "8128", "32.5", "12", "7"},
    {"LowerCaseWithLeadingSpaces", "   upstream = 800\n", "DOWN", "", "800", "", "", "", ""},
    {"DashesGiveEmpty", "ADSL Monitoring is Successful\rHEC counter : --\rCRC counter : -5\r", "UP",
     "", "", "", "", "", ""},
    {"FirstOfTwoLinesIsUsed", "Downstream = 512\r\n\r\nDownstream = 256\r\n", "DOWN", "", "", "512",
     "", "", ""},
    {"StratiphyLineWins",
     "ADSL Monitoring is Successful\r\nADSL Monitoring:  STRATIPHY is not in SHOWTIME\r\n", "DOWN",
     "", "", "", "", "", ""},
    {"StratiphyNeedsTwoSpaces",
     "ADSL Monitoring is Successful\r\nADSL Monitoring: STRATIPHY is not in SHOWTIME\r\n", "UP", "",
     "", "", "", "", ""},
    {"KeywordOnlyAtLineStart", "x Upstream = 1\r\nrate Downstream = 2\r\n", "DOWN", "", "", "", "",
     "", ""},
    {"ThirtyCharacterValueCutTo19", "adslMode: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n", "DOWN",
     "ABCDEFGHIJKLMNOPQRS", "", "", "", "", ""},
    {"MissingSeparatorGivesEmpty", "Upstream 1024\r\nAttenuation 32.5\r\n", "DOWN", "", "", "", "",
     "", ""},
    {"EmptyReport", "", "DOWN", "", "", "", "", "", ""},
    // A telnet CR NUL ends a line; it does not end the report.
    {"CrNulIsALineEnd", std::string("Upstream = 64\r\0Downstream = 128\r\n", 33), "DOWN", "", "64",
     "128", "", "", ""},
    // A tab stands wherever a blank may: indenting a line, inside a keyword, around a value.
    {"TabsAreBlanks",
     "\tADSL Monitoring is Successful\r\n\tadslMode\t:\tG.dmt\r\nUpstream rate =\t1024\tkbps\r\n"
     "Downstream rate\t= 8128\r\nAttenuation\t(dB):\t32.5\r\nHEC\tcounter\t:\t12\r\n"
     "\t CRC counter : 7\t\r\n",
     "UP", "G.dmt", "1024", "8128", "32.5", "12", "7"},
};

INSTANTIATE_TEST_SUITE_P(Reports, AdslReportTest, ::testing::ValuesIn(kAdslCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct ProfileCase {
    const char* name;
    std::string report;
    // Expected texts, which hold for PPPoA and PPPoE alike.
    std::string state, restart1, restart2, interface1, interface2, interface3;
};

class ProfileReportTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileReportTest, PppoaAndPppoeAreReadAlike) {
    const ProfileCase& c = GetParam();
    for (int pppoe = 0; pppoe < 2; ++pppoe) {
        SCOPED_TRACE(pppoe ? "pppoe" : "pppoa");
        MonitorStatus status = Filled();
        // The parser's results are read back through these fields, which refer to storage inside
        // status, so status has to outlive them.
        const ProfileFields fields = pppoe ? PppoeFields(&status) : PppoaFields(&status);
        ReadProfileReport(c.report.data(), c.report.size(), fields);
        EXPECT_EQ(c.state, fields.state.text);
        EXPECT_EQ(c.restart1, fields.restart1.text);
        EXPECT_EQ(c.restart2, fields.restart2.text);
        EXPECT_EQ(c.interface1, fields.interface1.text);
        EXPECT_EQ(c.interface2, fields.interface2.text);
        EXPECT_EQ(c.interface3, fields.interface3.text);
        // The other profile stays as it was.
        EXPECT_EQ('x', (pppoe ? status.pppoaState : status.pppoeState)[0]);
    }
}

// Without a Profile# line the state is NOTCONFIGURED and the other lines are ignored; an empty or
// dashed bracket means DOWN. The first interface value follows the second colon and the first
// restart value the fifth: ":a:b:c:d: 30 : 5" gives 30 and 5, while ":a:b: 9 : 9" has only four
// colons and gives nothing. A restart value is cut to five characters, but the scan goes on from
// the end of the full word, so the 7 is still found.
const ProfileCase kProfileCases[] = {
    {"Connected",
     "pppoalist\r\nProfile# 0 [CONNECTED], vpi/vci 8/35\r\n"
     "  INTERFACE :pppoa0: ppp0 : atm0 : llc\r\n  RESTARTTIME :a:b:c:d: 30 : 5\r\n=>",
     "CONNECTED", "30", "5", "ppp0", "atm0", "llc"},
    {"EmptyBracketIsDown", "Profile# 0 [\r\n", "DOWN", "", "", "", "", ""},
    {"DashesAreDown", "Profile# 0 [---]\r\n", "DOWN", "", "", "", "", ""},
    {"NoProfileLine", "INTERFACE ::a:b:c\r\nRESTARTTIME :::::1:2\r\n", "NOTCONFIGURED", "", "", "",
     "", ""},
    {"ProfileLineIgnoresCase", "profile# 0 [IDLE],\r\n", "IDLE", "", "", "", "", ""},
    {"ShortStateKeptWhole", "Profile# 0 [UP\r\n", "UP", "", "", "", "", ""},
    {"RestartWithFewerThanFiveColons", "Profile# 0 [DOWN],\r\nRESTARTTIME :a:b: 9 : 9\r\n", "DOWN",
     "", "", "", "", ""},
    {"RestartValuesCutTo5", "Profile# 0 [X],\r\nRESTARTTIME :::::ABCDEFGHIJKLMNOPQRSTUVWXYZ0123 :7",
     "X", "ABCDE", "7", "", "", ""},
    {"LongStateCutThenTrimmed", "Profile# 0 [ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n",
     "ABCDEFGHIJKLMNOPQ", "", "", "", "", ""},
    // A word ends only at a space or a line end: colons inside it belong to it.
    {"WordsRunThroughColons", "Profile# 0 [UP],\r\nINTERFACE ::a:b:c\r\n", "UP", "", "", "a:b:c",
     "", ""},
    {"BracketWithoutTrailingSignKeepsTheWholeWord", "Profile# 0 [CONNECTED]\r\n", "CONNECTED", "",
     "", "", "", ""},
    {"TabsAreBlanks",
     "\tProfile#\t0\t[CONNECTED],\r\n\tINTERFACE\t:pppoa0:\tppp0\t:\tatm0\t:\tllc\r\n"
     "\tRESTARTTIME\t:a:b:c:d:\t30\t:\t5\r\n",
     "CONNECTED", "30", "5", "ppp0", "atm0", "llc"},
    {"InterfaceWithOneColonLeft", "Profile# 0 [CONNECTED],\r\nINTERFACE ::only\r\n", "CONNECTED",
     "", "", "only", "", ""},
};

// Names need to be unique only within one suite, so TabsAreBlanks can appear in both tables.
INSTANTIATE_TEST_SUITE_P(Reports, ProfileReportTest, ::testing::ValuesIn(kProfileCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ScanLineTest, AbsentKeywordTouchesNoField) {
    char value[20] = "kept";
    const std::string text = "Upstream = 1\r\n";
    EXPECT_FALSE(ScanLine(text.data(), text.size(), "Downstream", "=%s", {Field(value)}));
    EXPECT_STREQ("kept", value);
}

// The "= 5" stands on the next line and must not be picked up: a scan stays within the keyword's
// line. The return value reports the keyword, not the values.
TEST(ScanLineTest, FoundEvenWhenEveryValueIsEmpty) {
    char value[20] = "kept";
    const std::string text = "Upstream\r\n= 5\r\n";
    EXPECT_TRUE(ScanLine(text.data(), text.size(), "Upstream", "=%s", {Field(value)}));
    EXPECT_STREQ("", value);
}

// "KEY" matches "key" whatever the case. The first %s takes "a" and stops at the space; the colon
// is then looked for from there, which skips "b" and leaves "c" for the second field.
TEST(ScanLineTest, ValueEndsAtSpaceAndLaterLiteralSearchesFromThere) {
    char first[20], second[20];
    const std::string text = "key a b:c\r\n";
    EXPECT_TRUE(ScanLine(text.data(), text.size(), "KEY", "%s:%s", {Field(first), Field(second)}));
    EXPECT_STREQ("a", first);
    EXPECT_STREQ("c", second);
}

}  // namespace
}  // namespace line_monitor
