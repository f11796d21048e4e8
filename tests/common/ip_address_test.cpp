// The dotted-address test.
#include "common/ip_address.h"

#include <gtest/gtest.h>

namespace {

TEST(IsValidIpTest, Table) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.1", true},
        {"10.0.0.138", true},
        {"1", true},  // only the characters are looked at
        {"1..2", true},
        {"999.1.1.1", true},
        {"", false},
        {nullptr, false},
        {"0.0.0.0", false},  // begins with "0"
        {"01.2.3.4", false},
        {"192.168.1.1 ", false},
        {"192.168.1.a", false},
        {"-1.2.3.4", false},
        {"fe80::1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::IsValidIp(c.text), c.valid) << (c.text != nullptr ? c.text : "(null)");
    }
}

}  // namespace
