// The detection's real 120-second limit, in a program of its own so it runs beside the others.
#include <gtest/gtest.h>

#include <chrono>

#include "detection/modem_locator.h"
#include "scene.h"

namespace detection_test {
namespace {

TEST(LocateDefaultWait, AdapterWithoutGatewayEndsInTwoAfterOneHundredTwentySeconds) {
    Pc pc;
    pc.AddNewerAdapter(3, "{B}", "pci\\b", "B", "10.0.0.2", "", 1);
    detection::CModemLocator locator(pc.tables, pc.registry, pc.host);
    char address[16] = "untouched";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(locator.Locate(nullptr, "{B}", address), SENSAT_TIMED_OUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::seconds(120));
    EXPECT_STREQ(address, "untouched");
    // Polled about once a second the whole time.
    EXPECT_GE(pc.tables.reads, 100);
}

}  // namespace
}  // namespace detection_test
