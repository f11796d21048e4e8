// Sensat against the kernel's real tables inside a network namespace made for the test: a veth
// pair with an address and a default gateway on the inner side. No traffic leaves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/library.h"
#include "sensat.h"

namespace {

using SensatFunction = int (*)(const char*, const char*, char*);
using ListFunction = int (*)(EthCardEntry*);

const char kInnerMark[] = "SENSAT_NETNS_INNER";
const char kInner[] = "sensat0";      // the adapter the modem would be plugged into
const char kModemSide[] = "sensat1";  // the modem's end of the cable

std::string IpTool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (std::system((std::string("test -x ") + path).c_str()) == 0) return path;
    }
    return std::string();
}

int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// A namespace of this test's own, removed again whatever happens.
class TestNamespace {
  public:
    TestNamespace()
        : ip_(IpTool()), name_("sensat-test-" + std::to_string(std::random_device()() % 1000000)) {}
    ~TestNamespace() {
        if (made_) Run(ip_ + " netns delete " + name_);
    }
    bool Make() {
        if (ip_.empty() || Run(ip_ + " netns add " + name_) != 0) return false;
        made_ = true;
        const std::string in = ip_ + " netns exec " + name_ + " " + ip_ + " ";
        return Run(in + "link add " + kInner + " type veth peer name " + kModemSide) == 0 &&
               Run(in + "addr add 10.200.0.2/24 dev " + kInner) == 0 &&
               Run(in + "addr add 10.200.0.1/24 dev " + kModemSide) == 0 &&
               Run(in + "link set " + kInner + " up") == 0 &&
               Run(in + "link set " + kModemSide + " up") == 0 &&
               Run(in + "route add default via 10.200.0.1 dev " + kInner) == 0;
    }
    std::string Exec(const std::string& command) const {
        return ip_ + " netns exec " + name_ + " " + command;
    }

  private:
    std::string ip_;
    std::string name_;
    bool made_ = false;
};

struct Sensat {
    platform::LibraryHandle library = platform::LoadSharedLibrary(SENSAT_LIBRARY_PATH);
    SensatFunction locate =
        reinterpret_cast<SensatFunction>(platform::FindExport(library, "Sensat"));
    ListFunction list =
        reinterpret_cast<ListFunction>(platform::FindExport(library, "GetEthCardList"));
    ~Sensat() { platform::FreeSharedLibrary(library); }
};

// What the test checks from inside the namespace.
void CheckInside() {
    Sensat sensat;
    ASSERT_NE(sensat.library, nullptr) << platform::LastLibraryError();
    ASSERT_NE(sensat.locate, nullptr);
    ASSERT_NE(sensat.list, nullptr);

    static char names[SENSAT_MAX_ETH_CARDS][SENSAT_DISPLAY_NAME_SIZE];
    static char indexes[SENSAT_MAX_ETH_CARDS][SENSAT_INDEX_SIZE];
    static char ids[SENSAT_MAX_ETH_CARDS][SENSAT_DEVICE_ID_SIZE];
    EthCardEntry entries[SENSAT_MAX_ETH_CARDS];
    for (int i = 0; i < SENSAT_MAX_ETH_CARDS; ++i) entries[i] = {names[i], indexes[i], ids[i]};
    const int count = sensat.list(entries);
    // The two ends of the pair; the namespace's loopback is not Ethernet.
    ASSERT_EQ(count, 2);
    int inner = -1;
    for (int i = 0; i < count; ++i) {
        if (std::strncmp(names[i], kInner, std::strlen(kInner)) == 0) inner = i;
    }
    ASSERT_GE(inner, 0) << names[0] << " / " << names[1];
    EXPECT_STREQ(names[inner], "sensat0 (10.200.0.2)");
    EXPECT_STREQ(ids[inner], "veth");
    EXPECT_GT(std::atoi(indexes[inner]), 0);

    char address[SENSAT_ADDRESS_SIZE] = {};
    EXPECT_EQ(sensat.locate(nullptr, "{sensat0}", address), SENSAT_OK);
    EXPECT_STREQ(address, "10.200.0.1");
}

TEST(SensatInANetworkNamespace, ListsTheVethAdapterAndReturnsItsGateway) {
    if (std::getenv(kInnerMark) != nullptr) {
        CheckInside();
        return;
    }
    TestNamespace space;
    if (!space.Make()) {
        GTEST_SKIP() << "a network namespace with a veth pair cannot be made here "
                        "(it needs root rights and iproute2); the kernel-table test is skipped";
    }
    const std::string self = SENSAT_NETNS_TEST_PATH;
    const int status = std::system(space
                                       .Exec(std::string("env ") + kInnerMark + "=1 " + self +
                                             " --gtest_filter=SensatInANetworkNamespace.*")
                                       .c_str());
    EXPECT_EQ(status, 0) << "the checks inside the namespace failed (their output is above)";
}

}  // namespace
