// Sensat against the kernel's real tables inside a network namespace made for the test: a veth
// pair with an address and a default gateway on the inner side. No traffic leaves it.
#include <gtest/gtest.h>

#include <net/if.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <chrono>
#include <fstream>

#include "common/registry_helper.h"
#include "platform/env_vars.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "registry_sandbox.h"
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
    // The cable to the modem; the adapter holds `address` with a default route via `gateway`.
    // `lifetime` ("valid_lft 600 ...") makes the address a lease; without one it is fixed.
    bool Make(const std::string& address = "10.200.0.2/24",
              const std::string& gateway = "10.200.0.1", const std::string& lifetime = "") {
        if (ip_.empty() || Run(ip_ + " netns add " + name_) != 0) return false;
        made_ = true;
        return Ip("link add " + std::string(kInner) + " type veth peer name " + kModemSide) &&
               Ip("addr add " + address + " dev " + kInner + " " + lifetime) &&
               Ip("addr add 10.200.0.1/24 dev " + std::string(kModemSide)) &&
               Ip("link set " + std::string(kInner) + " up") &&
               Ip("link set " + std::string(kModemSide) + " up") &&
               Ip("route add default via " + gateway + " dev " + kInner);
    }
    bool Ip(const std::string& arguments) const {
        return Run(ip_ + " netns exec " + name_ + " " + ip_ + " " + arguments) == 0;
    }
    std::string Exec(const std::string& command) const {
        return ip_ + " netns exec " + name_ + " " + command;
    }

  private:
    std::string ip_;
    std::string name_;
    bool made_ = false;
};

// Runs this test program inside the namespace, in `mode`, after `prepare` (a shell command run
// in the namespace's own mount namespace first), started through `launcher` when one is given.
// True when the inner checks passed.
bool RunInside(const TestNamespace& space, const std::string& mode,
               const std::string& prepare = "true", const std::string& launcher = "") {
    const std::string self = SENSAT_NETNS_TEST_PATH;
    const std::string inner = launcher + " env " + kInnerMark + "=" + mode + " " + self +
                              " --gtest_filter=SensatInANetworkNamespace.*";
    return std::system(space.Exec("sh -c '" + prepare + " && exec " + inner + "'").c_str()) == 0;
}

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
    // Unique per adapter: the hardware identifier, then the adapter's own address.
    EXPECT_EQ(std::string(ids[inner]).substr(0, 5), "veth#");
    EXPECT_EQ(std::strlen(ids[inner]), 5u + 17u);
    EXPECT_STRNE(ids[inner], ids[1 - inner]);
    EXPECT_GT(std::atoi(indexes[inner]), 0);

    char address[SENSAT_ADDRESS_SIZE] = {};
    EXPECT_EQ(sensat.locate(nullptr, "{sensat0}", address), SENSAT_OK);
    EXPECT_STREQ(address, "10.200.0.1");
    char byDevice[SENSAT_ADDRESS_SIZE] = {};
    EXPECT_EQ(sensat.locate(nullptr, ids[inner], byDevice), SENSAT_OK);
    EXPECT_STREQ(byDevice, "10.200.0.1");

    // Index mode, as the launcher calls it, with the index saved in the Linux registry store
    // that the outer test handed over.
    kit_test::RegistrySandbox sandbox;
    const char keyPath[] = "Software\\TelluraKitTest\\Sensat\\CpeCnf";
    // The longest device id Sensat takes: the index, then blanks that the number ends at.
    std::string index = indexes[inner];
    index.resize(SENSAT_MAX_DEVICE_ID, ' ');
    ASSERT_TRUE(common::RegistryHelper::WriteValue(
        platform::kHkeyLocalMachine, keyPath, "DeviceId", index.c_str(),
        static_cast<std::uint32_t>(index.size() + 1), platform::kRegSz));
    char indexAddress[SENSAT_ADDRESS_SIZE] = {};
    EXPECT_EQ(sensat.locate("TelluraKitTest\\Sensat", nullptr, indexAddress), SENSAT_OK);
    EXPECT_STREQ(indexAddress, "10.200.0.1");
}

// Inside: the adapter still holds its fixed address and gateway; the switch to DHCP through
// the nmcli that the outer test put in place must end as `expected`.
void CheckSwitch(int expected) {
    Sensat sensat;
    ASSERT_NE(sensat.locate, nullptr) << platform::LastLibraryError();
    kit_test::RegistrySandbox sandbox;
    const std::string index = std::to_string(if_nametoindex(kInner));
    // One byte more than the library may write keeps the untouched buffer a printable text.
    char address[SENSAT_ADDRESS_SIZE + 1] = {};
    std::memset(address, 'X', SENSAT_ADDRESS_SIZE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sensat.locate("TelluraKitTest\\Switch", index.c_str(), address), expected);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LT(seconds, 60) << "the result came only after the detection's time limit";
    if (expected == SENSAT_OK) {
        EXPECT_STREQ(address, "10.200.0.1");
    } else {
        EXPECT_EQ(address[0], 'X') << "the address buffer was written";
    }
}

// Inside: 40 veth ends enslaved to a bridge come before the modem's cable in interface order.
void CheckCrowd() {
    Sensat sensat;
    ASSERT_NE(sensat.list, nullptr) << platform::LastLibraryError();
    static char names[SENSAT_MAX_ETH_CARDS][SENSAT_DISPLAY_NAME_SIZE];
    static char indexes[SENSAT_MAX_ETH_CARDS][SENSAT_INDEX_SIZE];
    static char ids[SENSAT_MAX_ETH_CARDS][SENSAT_DEVICE_ID_SIZE];
    EthCardEntry entries[SENSAT_MAX_ETH_CARDS];
    for (int i = 0; i < SENSAT_MAX_ETH_CARDS; ++i) entries[i] = {names[i], indexes[i], ids[i]};
    ASSERT_EQ(sensat.list(entries), SENSAT_MAX_ETH_CARDS);
    const std::string modemIndex = std::to_string(if_nametoindex(kInner));
    ASSERT_GT(std::atoi(modemIndex.c_str()), 40);
    int found = -1;
    for (int i = 0; i < SENSAT_MAX_ETH_CARDS; ++i) {
        if (modemIndex == indexes[i]) found = i;
    }
    ASSERT_GE(found, 0) << "the adapter facing the modem is not among the listed";
    EXPECT_STREQ(names[found], "sensat0 (10.200.0.2)");
    char address[SENSAT_ADDRESS_SIZE] = {};
    EXPECT_EQ(sensat.locate(nullptr, ids[found], address), SENSAT_OK);
    EXPECT_STREQ(address, "10.200.0.1");
}

std::string InnerMode() {
    const char* mode = std::getenv(kInnerMark);
    return mode != nullptr ? mode : "";
}

#define SKIP_WITHOUT_NAMESPACE()                                                          \
    GTEST_SKIP() << "a network namespace with a veth pair cannot be made here (it needs " \
                    "root rights and iproute2); the kernel-table test is skipped"

TEST(SensatInANetworkNamespace, ListsTheVethAdapterAndReturnsItsGateway) {
    if (InnerMode() == "basic") return CheckInside();
    if (!InnerMode().empty()) return;
    TestNamespace space;
    if (!space.Make()) SKIP_WITHOUT_NAMESPACE();
    EXPECT_TRUE(RunInside(space, "basic"))
        << "the checks inside the namespace failed (their output is above)";
}

TEST(SensatInANetworkNamespace, TheModemsAdapterIsListedAmongFortyBridgedVeths) {
    if (InnerMode() == "crowd") return CheckCrowd();
    if (!InnerMode().empty()) return;
    TestNamespace space;
    if (!space.Make()) SKIP_WITHOUT_NAMESPACE();
    // Made after the modem's cable would give them lower indexes than it: so make them first
    // by moving the cable's index up instead, recreating it after the crowd.
    ASSERT_TRUE(space.Ip("link del " + std::string(kInner)));
    ASSERT_TRUE(space.Ip("link add crowdbr type bridge"));
    for (int pair = 0; pair < 20; ++pair) {
        const std::string a = "crowd" + std::to_string(pair) + "a";
        const std::string b = "crowd" + std::to_string(pair) + "b";
        ASSERT_TRUE(space.Ip("link add " + a + " type veth peer name " + b));
        ASSERT_TRUE(space.Ip("link set " + a + " master crowdbr"));
        ASSERT_TRUE(space.Ip("link set " + b + " master crowdbr"));
    }
    ASSERT_TRUE(space.Ip("link add " + std::string(kInner) + " type veth peer name " + kModemSide));
    ASSERT_TRUE(space.Ip("addr add 10.200.0.2/24 dev " + std::string(kInner)));
    ASSERT_TRUE(space.Ip("addr add 10.200.0.1/24 dev " + std::string(kModemSide)));
    ASSERT_TRUE(space.Ip("link set " + std::string(kInner) + " up"));
    ASSERT_TRUE(space.Ip("link set " + std::string(kModemSide) + " up"));
    ASSERT_TRUE(space.Ip("route add default via 10.200.0.1 dev " + std::string(kInner)));
    EXPECT_TRUE(RunInside(space, "crowd"));
}

// A folder holding a stand-in nmcli with `body`, removed with the object.
class StandInTool {
  public:
    explicit StandInTool(const std::string& body) : folder_(platform::MakeTemporaryFolder()) {
        std::ofstream script(folder_ + "/nmcli");
        script << "#!/bin/sh\n" << body << "\n";
        script.close();
        ::chmod((folder_ + "/nmcli").c_str(), 0755);
    }
    ~StandInTool() { platform::RemoveFolderTree(folder_); }
    // Run inside the namespace's own mount namespace: the stand-in appears as /usr/bin/nmcli
    // there only.
    std::string Mount() const {
        return "mount -t overlay overlay -o lowerdir=" + folder_ + ":/usr/bin /usr/bin";
    }

  private:
    std::string folder_;
};

// Hides a real nmcli inside the namespace's mount namespace, where there is one.
const char kHideNmcli[] = "{ ! test -e /usr/bin/nmcli || mount --bind /dev/null /usr/bin/nmcli; }";

TEST(SensatInANetworkNamespace, ASwitchToDhcpThatFailsOrCannotRunIsNoSuccess) {
    const std::string mode = InnerMode();
    if (mode == "switch-fails" || mode == "switch-missing")
        return CheckSwitch(SENSAT_SWITCH_FAILED);
    if (mode == "switch-works") return CheckSwitch(SENSAT_OK);
    if (!mode.empty()) return;
    const std::string ip = IpTool();
    const std::string leaseLike =
        "dev=\"$3\"; " + ip + " addr flush dev \"$dev\" || exit 1; " + "case \"$5\" in auto) " +
        ip + " addr add 10.200.0.2/24 dev \"$dev\" valid_lft 600 preferred_lft 600 && " + ip +
        " route replace default via 10.200.0.1 dev \"$dev\" ;; *) exit 2 ;; esac";
    const struct {
        const char* mode;
        std::string tool;  // the stand-in's script; empty: no nmcli at all
    } cases[] = {{"switch-fails", "exit 1"}, {"switch-missing", ""}, {"switch-works", leaseLike}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TestNamespace space;
        // The fixed address and gateway of a PC set up for another network.
        if (!space.Make("192.168.1.10/24", "192.168.1.254")) SKIP_WITHOUT_NAMESPACE();
        if (c.tool.empty()) {
            EXPECT_TRUE(RunInside(space, c.mode, kHideNmcli));
        } else {
            StandInTool tool(c.tool);
            EXPECT_TRUE(RunInside(space, c.mode, tool.Mount()));
        }
    }
}

// The program start that puts the inner checks under a monotonic clock `offset` seconds away
// from the kernel's own (a time namespace); empty when this system cannot make one.
std::string ShiftedClock(int offset) {
    const std::string launcher = "unshare --time --monotonic " + std::to_string(offset);
    return Run(launcher + " true") == 0 ? launcher : std::string();
}

// After a switch only a lease the adapter was given since the switch shows the modem: not the
// lifetime of the address, nor the clock of the process that asks, tells it.
TEST(SensatInANetworkNamespace, ANewLeaseIsJudgedByWhatChangedSinceTheSwitch) {
    const std::string mode = InnerMode();
    if (mode.compare(0, 6, "lease-") == 0) return CheckSwitch(SENSAT_OK);
    if (!mode.empty()) return;
    const std::string ip = IpTool();
    const std::string modemLease = ip + " addr flush dev \"$dev\" && " + ip +
                                   " addr add 10.200.0.2/24 dev \"$dev\" LIFETIME && " + ip +
                                   " route replace default via 10.200.0.1 dev \"$dev\"";
    auto withLifetime = [](std::string command, const std::string& lifetime) {
        for (std::size_t at; (at = command.find("LIFETIME")) != std::string::npos;) {
            command.replace(at, 8, lifetime);
        }
        return command;
    };
    const std::string finite = "valid_lft 600 preferred_lft 600";
    // The modem's DHCP service answers with a lease without end (installed "forever").
    const std::string infiniteLease = "dev=\"$3\"; case \"$5\" in auto) " +
                                      withLifetime(modemLease, "") + " ;; *) exit 2 ;; esac";
    const std::string finiteLease = "dev=\"$3\"; case \"$5\" in auto) " +
                                    withLifetime(modemLease, finite) + " ;; *) exit 2 ;; esac";
    // The old network's server renews the lease the adapter holds at once; the modem's lease
    // comes a few seconds later.
    const std::string renewedFirst = "dev=\"$3\"; case \"$5\" in manual) exit 0 ;; auto) " + ip +
                                     " addr change 192.168.1.10/24 dev \"$dev\" " + finite +
                                     " || exit 1; ( sleep 6; " + withLifetime(modemLease, finite) +
                                     " ) >/dev/null 2>&1 & exit 0 ;; *) exit 2 ;; esac";
    const struct {
        const char* mode;
        const char* lifetime;  // of the address held before the switch: empty for a fixed one
        std::string tool;      // the stand-in nmcli
        int clockOffset;       // of the inner program's monotonic clock, in seconds
    } cases[] = {
        {"lease-infinite", "", infiniteLease, 0},
        {"lease-clock-ahead", "", finiteLease, 1000},
        {"lease-renewed", "valid_lft 600 preferred_lft 600", renewedFirst, 0},
        {"lease-renewed-clock-behind", "valid_lft 600 preferred_lft 600", renewedFirst, -1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string launcher;
        if (c.clockOffset != 0) {
            launcher = ShiftedClock(c.clockOffset);
            if (launcher.empty()) {
                std::printf("no time namespace with an offset of %d s here: %s not run\n",
                            c.clockOffset, c.mode);
                continue;
            }
        }
        TestNamespace space;
        if (!space.Make("192.168.1.10/24", "192.168.1.254", c.lifetime)) SKIP_WITHOUT_NAMESPACE();
        StandInTool tool(c.tool);
        EXPECT_TRUE(RunInside(space, c.mode, tool.Mount(), launcher));
    }
}

int OpenDescriptors() {
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count;
}

TEST(SensatLoadedManyTimes, EachUnloadGivesBackItsDescriptorsAndStore) {
    if (!InnerMode().empty()) return;
    kit_test::RegistrySandbox sandbox;
    auto cycle = [] {
        Sensat sensat;
        ASSERT_NE(sensat.locate, nullptr) << platform::LastLibraryError();
        char address[SENSAT_ADDRESS_SIZE] = {};
        // Index mode without a saved adapter: the store is opened and written, result 3.
        EXPECT_EQ(sensat.locate("TelluraKitTest\\Cycles", nullptr, address), SENSAT_NO_DEVICE);
        static char names[SENSAT_MAX_ETH_CARDS][SENSAT_DISPLAY_NAME_SIZE];
        static char indexes[SENSAT_MAX_ETH_CARDS][SENSAT_INDEX_SIZE];
        static char ids[SENSAT_MAX_ETH_CARDS][SENSAT_DEVICE_ID_SIZE];
        EthCardEntry entries[SENSAT_MAX_ETH_CARDS];
        for (int i = 0; i < SENSAT_MAX_ETH_CARDS; ++i) entries[i] = {names[i], indexes[i], ids[i]};
        sensat.list(entries);
    };
    cycle();
    const int before = OpenDescriptors();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 200 && !HasFatalFailure(); ++i) cycle();
    EXPECT_EQ(OpenDescriptors(), before);
    // The store still answers in this process after the library that used it is gone.
    EXPECT_TRUE(common::RegistryHelper::KeyExists(platform::kHkeyLocalMachine,
                                                  "Software\\TelluraKitTest\\Cycles\\CpeCnf"));
}

}  // namespace
