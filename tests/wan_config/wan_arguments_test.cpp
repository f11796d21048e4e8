// How each export's arguments replace the settings file's values.
#include "wan_config/wan_arguments.h"

#include <gtest/gtest.h>

namespace wan_config {
namespace {

// Checks how each kind of call arguments is laid over settings that came from the file. Each test
// of the Apply functions starts from the values built here, applies one argument struct and looks
// at two results: the settings changed in place, and, where returned, the session overrides with
// their replace flags. The flags matter because an empty text can be either "not given" or a real
// replacement, depending on the call.
RouterSettings FileValues() {
    RouterSettings r;
    r.Protocol = "pppoe";
    r.Encaps = "llc";
    r.VPI = 8;
    r.VCI = 35;
    r.IPAddress = "10.0.0.2";
    r.UserLogin = "fileuser";
    r.UserPassword = "filepw";
    return r;
}

TEST(GenericArguments, ReplaceOnlyWhenGiven) {
    RouterSettings r = FileValues();
    GenericArguments args;
    // With default arguments nothing is given, so the file's values must survive. The second call
    // below works on the same settings.
    SessionOverrides o = ApplyGenericArguments(args, &r);
    EXPECT_EQ(r.UserLogin, "fileuser");
    EXPECT_EQ(r.UserPassword, "filepw");
    EXPECT_EQ(r.VPI, 8);
    EXPECT_FALSE(o.replaceAddress);
    EXPECT_FALSE(o.replaceCredentials);

    args.pppUser = "arguser";
    args.pppPassword = "argpw";
    args.modemAddress = "192.168.1.1";
    // The circuit numbers arrive as text, so "0" counts as given and turns the file's 8 into 0.
    args.vpi = "0";
    // The leading space is skipped and reading stops at the first non-digit, so " 48x" gives 48.
    args.vci = " 48x";
    args.protocol = "pppoa";
    o = ApplyGenericArguments(args, &r);
    EXPECT_EQ(r.UserLogin, "arguser");
    EXPECT_EQ(r.UserPassword, "argpw");
    EXPECT_EQ(r.VPI, 0);
    EXPECT_EQ(r.VCI, 48);
    EXPECT_EQ(r.Protocol, "pppoa");
    EXPECT_TRUE(o.replaceAddress);
    EXPECT_EQ(o.address, "192.168.1.1");
}

TEST(GenericArguments, TelnetLoginCarriesThePasswordEvenWhenEmpty) {
    RouterSettings r = FileValues();
    GenericArguments args;
    // The login alone decides whether credentials are replaced; a password without one leaves the
    // flag false.
    args.telnetPassword = "ignored without a login";
    EXPECT_FALSE(ApplyGenericArguments(args, &r).replaceCredentials);

    args.telnetLogin = "admin";
    // Once a login is given, the empty password goes along with it.
    args.telnetPassword = "";
    const SessionOverrides o = ApplyGenericArguments(args, &r);
    EXPECT_TRUE(o.replaceCredentials);
    EXPECT_EQ(o.login, "admin");
    EXPECT_EQ(o.password, "");
}

TEST(NlArguments, IspNameSetsTheCircuit) {
    struct Case {
        const char* isp;
        int vpi, vci;
    };
    // Names match whole and in any letter case. Others, including the empty name and the longer
    // "QRTX", fall back to 8/35.
    for (const Case& c :
         {Case{"QRT", 8, 48}, Case{"qRt", 8, 48}, Case{"ZUNDIX", 0, 35}, Case{"zundix", 0, 35},
          Case{"ULL", 8, 35}, Case{"", 8, 35}, Case{"QRTX", 8, 35}}) {
        SCOPED_TRACE(c.isp);
        RouterSettings r = FileValues();
        // 1/2 differs from every expected pair. The file's own 8/35 would hide a fallback that
        // wrote nothing.
        r.VPI = 1;
        r.VCI = 2;
        NlArguments args;
        args.ispName = c.isp;
        ApplyNlArguments(args, &r);
        EXPECT_EQ(r.VPI, c.vpi);
        EXPECT_EQ(r.VCI, c.vci);
        EXPECT_EQ(r.UserLogin, "fileuser");
    }
}

TEST(PoArguments, CircuitIsAlways0_35AndAddressReplacesWhenGiven) {
    RouterSettings r = FileValues();
    PoArguments args;
    EXPECT_FALSE(ApplyPoArguments(args, &r).replaceAddress);
    EXPECT_EQ(r.VPI, 0);
    EXPECT_EQ(r.VCI, 35);
    args.modemAddress = "modem.lan";
    const SessionOverrides o = ApplyPoArguments(args, &r);
    EXPECT_TRUE(o.replaceAddress);
    EXPECT_EQ(o.address, "modem.lan");
}

TEST(StandardArguments, CircuitAlwaysReplacedTextsWhenGiven) {
    RouterSettings r = FileValues();
    // The numbers here are plain integers with no "not given" state, so the default 0/0 overwrites
    // 8/35, while empty texts keep the file's values.
    StandardArguments args;  // VPI 0, VCI 0, every text empty
    ApplyStandardArguments(args, &r);
    EXPECT_EQ(r.VPI, 0);
    EXPECT_EQ(r.VCI, 0);
    EXPECT_EQ(r.Protocol, "pppoe");
    EXPECT_EQ(r.Encaps, "llc");
    EXPECT_EQ(r.UserLogin, "fileuser");

    args.protocol = "PPPoA";
    args.encapsulation = "vc";
    args.pppUser = "u";
    args.pppPassword = "p";
    // A negative number is passed through unchanged, with no range check.
    args.vpi = -1;
    ApplyStandardArguments(args, &r);
    EXPECT_EQ(r.Protocol, "PPPoA");
    EXPECT_EQ(r.Encaps, "vc");
    EXPECT_EQ(r.UserLogin, "u");
    EXPECT_EQ(r.UserPassword, "p");
    EXPECT_EQ(r.VPI, -1);
}

TEST(InfoQueryArguments, AddressReplacesEvenWhenEmpty) {
    // Here even an empty address sets the flag, unlike the generic arguments, where the default
    // address leaves it false.
    const SessionOverrides o = InfoQueryOverrides("");
    EXPECT_TRUE(o.replaceAddress);
    EXPECT_EQ(o.address, "");
    EXPECT_FALSE(o.replaceCredentials);
}

TEST(EqualsIgnoringCase, WholeTextsOnly) {
    EXPECT_TRUE(EqualsIgnoringCase("PpPoA", "pppoa"));
    // A trailing space or a mere prefix makes the texts differ; only letter case is ignored.
    EXPECT_FALSE(EqualsIgnoringCase("pppoa ", "pppoa"));
    EXPECT_FALSE(EqualsIgnoringCase("pppo", "pppoa"));
    EXPECT_TRUE(EqualsIgnoringCase("", ""));
}

}  // namespace
}  // namespace wan_config
