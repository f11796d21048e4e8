// Known secrets echoed by the modem are hidden in the traced chunks, also across chunk boundaries.
#include "modem_session/echo_masker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace modem_session {
namespace {

std::vector<std::string> MaskAll(KnownSecretMasker& m, std::vector<std::string> chunks) {
    for (std::string& c : chunks) m.Mask(reinterpret_cast<unsigned char*>(&c[0]), c.size());
    return chunks;
}

TEST(KnownSecretMasker, Table) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> masked;
    };
    const Case cases[] = {
        {"whole echo",
         {"pppoe 0 -o -user u -pass s3cr3t\r\n> "},
         {"pppoe 0 -o -user u -pass ******\r\n> "}},
        {"every occurrence", {"s3cr3t s3cr3t"}, {"****** ******"}},
        {"cut by a boundary", {"-pass s3c", "r3t\r\n"}, {"-pass ***", "***\r\n"}},
        {"echoed byte by byte",
         {"s", "3", "c", "r", "3", "t", "!"},
         {"*", "*", "*", "*", "*", "*", "!"}},
        {"a start that goes nowhere stays hidden, the rest is plain",
         {"ab s3", "xyz"},
         {"ab **", "xyz"}},
        {"telnet password too", {"Password: tn-pw\r\n"}, {"Password: *****\r\n"}},
        {"nothing secret", {"Nodra> home\r\n"}, {"Nodra> home\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnownSecretMasker m;
        m.Add("s3cr3t");
        m.Add("tn-pw");
        m.Add("");
        EXPECT_EQ(MaskAll(m, c.chunks), c.masked);
    }
}

TEST(KnownSecretMasker, SecretWithByte255IsFoundAsTelnetSendsIt) {
    KnownSecretMasker m;
    m.Add(
        "a\xff"
        "b");
    EXPECT_EQ(MaskAll(m, {"x a\xff\xff"
                          "b y"}),
              std::vector<std::string>{"x **** y"});
    EXPECT_EQ(MaskAll(m, {"x a\xff",
                          "\xff"
                          "b y"}),
              (std::vector<std::string>{"x **", "** y"}));
    EXPECT_EQ(MaskAll(m, {"x a\xff"
                          "b y"}),
              std::vector<std::string>{"x *** y"});
}

}  // namespace
}  // namespace modem_session
