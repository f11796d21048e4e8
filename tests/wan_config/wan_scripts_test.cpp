// Golden cases for every configuration script: exact lines, order, flag and password positions.
#include "wan_config/wan_scripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wan_config {
namespace {

using ::testing::ElementsAreArray;

// Checks the text that the script builders produce, without any connection to a modem. The helpers
// fill RouterSettings and an argument struct, run the matching Apply function where the
// configuration has one, and hand both to the builder, so each case sees the values after
// arguments and file have been merged. Texts and Secrets turn one WanScript into two parallel
// string lists: index n in one is the same script line as index n in the other. Most expected
// values are whole literal scripts, so a changed blank, order or line count fails a case. Fixed
// indexes such as 17 or 12 depend on the line order of those literals.
std::vector<std::string> Texts(const WanScript& script) {
    std::vector<std::string> texts;
    for (const ScriptLine& line : script.lines) texts.push_back(line.text);
    return texts;
}

// The password that each secret span covers, line by line ("" where none).
std::vector<std::string> Secrets(const WanScript& script) {
    // The result has one entry per script line, including lines without a password, so a test can
    // index it with the line's own number.
    std::vector<std::string> secrets;
    for (const ScriptLine& line : script.lines) {
        // A length of 0 gives "" for any start within the line. substr cuts a span at the end of
        // the text and throws std::out_of_range when secretStart lies beyond it.
        secrets.push_back(line.text.substr(line.secretStart, line.secretLength));
    }
    return secrets;
}

// The defaults describe a file without circuit, protocol or encapsulation; a case names only the
// file values that matter to it. The user and password stand for the file's stored credentials,
// which the argument structs may replace later.
RouterSettings Router(const char* user, const char* password, int vpi = 0, int vci = 0,
                      const char* protocol = "", const char* encaps = "") {
    RouterSettings r;
    r.UserLogin = user;
    r.UserPassword = password;
    r.VPI = vpi;
    r.VCI = vci;
    r.Protocol = protocol;
    r.Encaps = encaps;
    return r;
}

// With save false the script stops after pppoestart, four lines in all; the next case adds "exit"
// and "save" behind the same four.
TEST(GenericScript, WithoutSaveEndsWithPppoeStart) {
    const WanScript s = GenericScript(Router("jean", "s3cret"), false);
    EXPECT_THAT(Texts(s), ElementsAreArray({"sndcp", "pppoestop 0",
                                            "pppoe 0 -o -user jean -pass s3cret", "pppoestart 0"}));
    EXPECT_FALSE(s.closeAfterLastCommand);
    // Only the pppoe line, index 2, carries a secret span, and it covers the password alone, not
    // the "-pass " before it.
    EXPECT_THAT(Secrets(s), ElementsAreArray({"", "", "s3cret", ""}));
}

TEST(GenericScript, WithSaveExitsAndSaves) {
    const WanScript s = GenericScript(Router("jean", "s3cret"), true);
    EXPECT_THAT(Texts(s),
                ElementsAreArray({"sndcp", "pppoestop 0", "pppoe 0 -o -user jean -pass s3cret",
                                  "pppoestart 0", "exit", "save"}));
    EXPECT_FALSE(s.closeAfterLastCommand);
}

// The NL script for an ISP after its circuit has been applied, as the export does.
WanScript Nl(const char* isp, const char* user = "u", const char* password = "pw") {
    NlArguments args;
    args.pppUser = user;
    args.pppPassword = password;
    args.ispName = isp;
    // The file's login, password and circuit 1/1 are decoys. None of them appears in an expected
    // line, so a case fails if a file value wins over the arguments or over the circuit chosen by
    // the ISP.
    RouterSettings router = Router("file-user", "file-pw", 1, 1);
    // This has to run before NlScript, which reads the circuit from the router settings changed
    // here.
    ApplyNlArguments(args, &router);
    return NlScript(args, router);
}

// The first sixteen lines (indexes 0 to 15) are the same for each ISP except for the name after
// mirgull and the vcadd line. All three known circuits are deleted before one is added, whichever
// the modem held.
std::vector<std::string> NlHead(const std::string& isp, const std::string& vcadd) {
    return {"home",          "mirgull " + isp, "home",          "sndcp", "pppoastop 0",
            "pppoadel 0",    "mer disable",    "mer delete",    "home",  "atm",
            "deletevc 8 35", "deletevc 0 35",  "deletevc 8 48", vcadd,   "home",
            "sndcp"};
}

// The circuit is passed twice because the script writes it in two forms: "8 48" in the vcadd line
// and "-vpi 8 -vci 48" in the pppoa line. Both must name the same circuit.
std::vector<std::string> NlPppoa(const std::string& isp, const std::string& circuit,
                                 const std::string& vpiVci) {
    std::vector<std::string> lines = NlHead(isp, "vcadd " + circuit + " ubr aal5 -o -peak 377");
    // Each element is made a std::string because a braced list in a range-for needs one common
    // element type, and the pppoa line, being a concatenation, is already one.
    for (const std::string& line :
         {std::string("pppoastop 0"),
          "pppoa 0 -o -encap vc -auth PAP -user u -pass pw " + vpiVci + " -nat enable",
          std::string("pppoadefault 0"), std::string("home"), std::string("save"),
          std::string("reboot")}) {
        lines.push_back(line);
    }
    return lines;
}

TEST(NlScript, IspTableChoosesTheCircuit) {
    struct Case {
        const char* isp;
        std::vector<std::string> lines;
    };
    // QRT and qrt get the same circuit, so the lookup ignores case, while the mirgull line keeps
    // the spelling as given. A name outside the table, and an empty one, fall back to 8/35.
    const Case cases[] = {
        {"QRT", NlPppoa("QRT", "8 48", "-vpi 8 -vci 48")},
        {"qrt", NlPppoa("qrt", "8 48", "-vpi 8 -vci 48")},
        {"Zundix", NlPppoa("Zundix", "0 35", "-vpi 0 -vci 35")},
        {"OTHER", NlPppoa("OTHER", "8 35", "-vpi 8 -vci 35")},
        {"", NlPppoa("", "8 35", "-vpi 8 -vci 35")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isp);
        const WanScript s = Nl(c.isp);
        EXPECT_THAT(Texts(s), ElementsAreArray(c.lines));
        // Sixteen head lines and six PPPoA lines make 22.
        EXPECT_EQ(s.lines.size(), 22u);
        EXPECT_TRUE(s.closeAfterLastCommand);
        // Index 17 is the pppoa line: the head ends at 15 and "pppoastop 0" is 16.
        EXPECT_EQ(Secrets(s)[17], "pw");
    }
}

TEST(NlScript, EmptyIspNameKeepsTheTrailingBlank) {
    // The name is appended without a check for emptiness, so the blank after the command stays.
    // The exact comparison keeps anyone from trimming it unnoticed.
    EXPECT_EQ(Nl("").lines[1].text, "mirgull ");
}

// This ISP gets a MER bridge on 8/35 instead of PPPoA: another peak value in vcadd and five
// closing lines instead of six, hence 16 + 5 = 21.
TEST(NlScript, UllBuildsMerWithPeak2800) {
    std::vector<std::string> expected = NlHead("ull", "vcadd 8 35 ubr aal5 -o -peak 2800");
    for (const char* line : {"1483mer add mer0 8 35 llc", "mer enable", "home", "save", "reboot"}) {
        expected.push_back(line);
    }
    const WanScript s = Nl("ull");
    EXPECT_THAT(Texts(s), ElementsAreArray(expected));
    EXPECT_EQ(s.lines.size(), 21u);
    EXPECT_TRUE(s.closeAfterLastCommand);
    // No line of this script holds the password, so each secret span must have length 0, although
    // Nl passes a password in the arguments.
    for (const ScriptLine& line : s.lines) EXPECT_EQ(line.secretLength, 0u) << line.text;
}

TEST(NlScript, EmptyCredentialsAreSentAsGiven) {
    // Empty values leave two blanks after -user and after -pass, one from each side of the missing
    // word. The file's "file-user" and "file-pw" must not fill the gap.
    EXPECT_EQ(Nl("QRT", "", "").lines[17].text,
              "pppoa 0 -o -encap vc -auth PAP -user  -pass  -vpi 8 -vci 48 -nat enable");
}

TEST(PoScript, AlwaysCircuit0_35) {
    PoArguments args;
    args.pppUser = "marie";
    // The blank inside the password shows that it is sent as it is, without quotes, and that the
    // secret span covers both words.
    args.pppPassword = "pa ss";
    // The file's circuit 8/48 must give way to 0/35, which this configuration uses whatever the
    // file says.
    RouterSettings router = Router("f", "g", 8, 48);
    ApplyPoArguments(args, &router);
    const WanScript s = PoScript(args, router);
    EXPECT_THAT(
        Texts(s),
        ElementsAreArray({"home", "sndcp", "pppoastop 0", "pppoadel 0", "pppoestop 0", "pppoedel 0",
                          "home", "atm", "deletevc 0 35", "vcadd 0 35 ubr aal5 -o -peak 377",
                          "home", "sndcp",
                          "pppoa 0 -o -encap vc -auth CHAP -user marie -pass pa ss -vpi 0 -vci 35 "
                          "-nat enable",
                          "pppoadefault 0", "pppoastart 0", "home", "save"}));
    EXPECT_FALSE(s.closeAfterLastCommand);
    // Index 12 is the pppoa line, the only one that holds the password.
    EXPECT_EQ(Secrets(s)[12], "pa ss");
}

// The Standard script after its arguments have been applied over the file's values.
WanScript Standard(StandardArguments args, RouterSettings file) {
    // The settings are a copy owned by this helper, so the Apply call changes nothing for the
    // caller. StandardScript then reads the merged values from it and the remaining choices from
    // the arguments.
    ApplyStandardArguments(args, &file);
    return StandardScript(args, file);
}

TEST(StandardScript, ProfileWinsOverTheCircuit) {
    StandardArguments args;
    args.countryIsp = "France_Isp1";
    args.connectionType = "PPPoA";
    // A circuit is given beside the profile on purpose: the expected script has no vcadd and no
    // pppoa line, so the profile alone decides what is set up.
    args.vpi = 8;
    args.vci = 35;
    args.pppUser = "u";
    args.pppPassword = "p";
    const WanScript s = Standard(args, Router("f", "g", 0, 0, "pppoa", "vc"));
    EXPECT_THAT(Texts(s),
                ElementsAreArray({"sndcp", "mer disable", "mer delete", "pppoestop 0", "pppoedel 0",
                                  "pppoastop 0", "pppoadel 0", "home", "atm", "deletevc 8 35",
                                  "deletevc 0 35", "home", "isp", "set_country_isp France_Isp1",
                                  "set_cnx_type PPPoA", "play_script", "home", "save", "reboot"}));
    EXPECT_TRUE(s.closeAfterLastCommand);
}

TEST(StandardScript, NewCircuitTable) {
    struct Case {
        const char* name;
        const char* fileProtocol;
        const char* argProtocol;
        const char* argEncaps;
        const char* auth;
        std::vector<std::string> lines;
    };
    // An empty argument protocol leaves the file's value standing, and the comparison with pppoa
    // ignores case. "pppoatm" takes the PPPoE path, so the whole word must match, not its
    // beginning. An empty authentication becomes CHAP.
    const Case cases[] = {
        {"PPPoA from the file, empty Encaps: two blanks before -auth",
         "PPPoA",
         "",
         "",
         "",
         {"atm", "vcadd 8 35 ubr aal5 -o -peak 377", "home", "sndcp", "pppoastop 0",
          "pppoa 0 -o -encap  -auth CHAP -user u -pass p -vpi 8 -vci 35 -nat enable",
          "pppoadefault 0", "pppoastart 0", "home", "save"}},
        {"argument protocol replaces the file's",
         "pppoe",
         "pppoa",
         "vc",
         "PAP",
         {"atm", "vcadd 8 35 ubr aal5 -o -peak 377", "home", "sndcp", "pppoastop 0",
          "pppoa 0 -o -encap vc -auth PAP -user u -pass p -vpi 8 -vci 35 -nat enable",
          "pppoadefault 0", "pppoastart 0", "home", "save"}},
        {"anything but pppoa is PPPoE",
         "",
         "pppoatm",
         "llc",
         "",
         {"atm", "vcadd 8 35 ubr aal5 -o -peak 377", "home", "sndcp", "pppoestop 0",
          "pppoe 0 -o -encap llc -auth CHAP -user u -pass p -vpi 8 -vci 35 -nat enable",
          "pppoestart 0", "home", "save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandardArguments args;
        args.vpi = 8;
        args.vci = 35;
        args.pppUser = "u";
        args.pppPassword = "p";
        args.protocol = c.argProtocol;
        args.encapsulation = c.argEncaps;
        args.authentication = c.auth;
        // The file gives no circuit and no encapsulation, so 8/35 and the -encap word in the
        // expected lines can only come from the arguments.
        const WanScript s = Standard(args, Router("f", "g", 0, 0, c.fileProtocol, ""));
        EXPECT_THAT(Texts(s), ElementsAreArray(c.lines));
        EXPECT_TRUE(s.closeAfterLastCommand);
        // In all three scripts the connection line is index 5, after atm, vcadd, home, sndcp and
        // the stop command.
        EXPECT_EQ(Secrets(s)[5], "p");
    }
}

TEST(StandardScript, ExistingCircuitUsesTheStoredCredentials) {
    StandardArguments args;  // VPI 0, VCI 0, empty user name and password
    // The file's circuit 8/35 does not lead to a vcadd line. With 0/0 in the arguments the script
    // only restarts the connection with new credentials.
    const WanScript pppoe = Standard(args, Router("fileuser", "filepw", 8, 35, "", ""));
    EXPECT_THAT(Texts(pppoe),
                ElementsAreArray({"sndcp", "pppoestop 0", "pppoe 0 -o -user fileuser -pass filepw",
                                  "pppoestart 0", "home", "save"}));
    EXPECT_EQ(Secrets(pppoe)[2], "filepw");
    EXPECT_TRUE(pppoe.closeAfterLastCommand);

    // User and password are replaced one by one: the user now comes from the argument while the
    // empty password still falls back to the file's.
    args.pppUser = "arg";
    const WanScript pppoa = Standard(args, Router("fileuser", "filepw", 0, 0, "PPPOA", ""));
    EXPECT_THAT(Texts(pppoa),
                ElementsAreArray({"sndcp", "pppoastop 0", "pppoa 0 -o -user arg -pass filepw",
                                  "pppoadefault 0", "pppoastart 0", "home", "save"}));
}

TEST(StandardScript, NewCircuitSendsTheArgumentsEvenWhenEmpty) {
    StandardArguments args;
    // One nonzero number is enough to ask for a new circuit; the VCI stays 0 and is sent as such.
    // On this path empty credentials are not filled from the file, unlike in the case above.
    args.vpi = 8;
    const WanScript s = Standard(args, Router("fileuser", "filepw", 0, 0, "", "llc"));
    EXPECT_EQ(s.lines[5].text,
              "pppoe 0 -o -encap llc -auth CHAP -user  -pass  -vpi 8 -vci 0 -nat enable");
}

TEST(InfoQueryScript, FourLinesEndingWithAPrompt) {
    const WanScript s = InfoQueryScript();
    EXPECT_THAT(Texts(s), ElementsAreArray({"wlan", "status", "wpa", "status"}));
    EXPECT_FALSE(s.closeAfterLastCommand);
}

TEST(LongestLine, CountsTheLongestText) {
    // Both strings are temporaries that end with this statement, so the case relies on
    // RouterSettings keeping its own copy of the text.
    RouterSettings router = Router(std::string(60, 'u').c_str(), std::string(50, 'p').c_str());
    // "pppoe 0 -o -user " 17 + 60 + " -pass " 7 + 50
    EXPECT_EQ(LongestLine(GenericScript(router, true)), 134u);
    // The longest of the four words is "status", with 6 characters.
    EXPECT_EQ(LongestLine(InfoQueryScript()), 6u);
}

}  // namespace
}  // namespace wan_config
