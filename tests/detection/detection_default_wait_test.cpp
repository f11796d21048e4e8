// The detection's waits at their real default values, in a program of its own so that the
// 120-second limit runs beside the other tests.
#include <gtest/gtest.h>

#include <chrono>

#include "detection/modem_locator.h"
#include "detection/prepare_adapter.h"
#include "scene.h"

namespace detection_test {
namespace {

using std::chrono::milliseconds;

const std::string kKeyPath = "Software\\Taliq\\NodraV7K8\\CpeCnf";
const std::string kGuid = "{6E1D2A4B-0000-4C3D-9E8F-0123456789AB}";
const std::string kGuidB = "{BBBBBBBB-0000-0000-0000-000000000002}";

struct Preparation {
    explicit Preparation(Pc& pc)
        : inventory(pc.tables, pc.registry, [&pc] { return pc.host.ClassifyFamily(); }),
          preparation(inventory, pc.registry, pc.host, waits, "Taliq Nodra V7K8 - Configuration") {}
    detection::DetectionWaits waits;
    detection::IP_hlp inventory;
    detection::AdapterPreparation preparation;
};

struct Address {
    char text[16] = {};
};

TEST(CableStages, RealDefaultLookIntervalIsAHundredMilliseconds) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "192.168.1.10", "192.168.1.1", 0);
    pc.host.tool = platform::AddressTool::None;
    pc.host.realPauses = true;
    pc.host.onPrompt = [&pc](int) { pc.SetAddress(5, "", ""); };
    Preparation p(pc);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(pc.host.pauses, (std::vector<long long>{100, 100}));
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
}

TEST(PrepareNewerFamily, RealDefaultPausesAfterEachCommandAreTwoSeconds) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "10.0.0.2", "10.0.0.138", 1);
    pc.host.realPauses = true;
    Preparation p(pc);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
}

TEST(Locate, RealDefaultPollLooksAfterOneSecond) {
    Pc pc;
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
    detection::CModemLocator locator(pc.tables, pc.registry, pc.host);
    Address address;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(locator.Locate(nullptr, "pci\\b", address.text), SENSAT_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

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
