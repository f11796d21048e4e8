// Which downloads the registration window takes over, and the file name it gives them.
#include <gtest/gtest.h>

#include <string>

#include "registration_browser/provisioning.h"

namespace panoryx {
namespace {

// One row of the table. For a refused address fileName is not read, so those rows leave it empty.
struct PlanCase {
    const char* address;
    bool takenOver;
    const char* fileName;  // below the kit folder, when taken over
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

// A plan that takes over must carry the address unchanged and a target made of kit folder,
// separator and file name, such as the kit folder followed by "/qz.wan". A refused one must leave
// the target empty. The separator is an argument, so both path styles can be checked on any
// platform.
TEST_P(PlanTable, DecidesTakeOverAndTargetName) {
    const PlanCase& c = GetParam();
    const std::string kit = "/pf/TALIQ/TALIQ Nodra V7K8";
    const DownloadPlan plan = PlanDownload(c.address, kit, '/');
    EXPECT_EQ(plan.takeOver, c.takenOver) << c.address;
    if (c.takenOver) {
        EXPECT_EQ(plan.target, kit + "/" + c.fileName);
        EXPECT_EQ(plan.address, c.address);
    } else {
        EXPECT_TRUE(plan.target.empty());
    }
}

// The refused rows near the end all contain ".wan" or ".ins", so it is their last three characters
// alone that rule them out: "p.ins?x=c:d" yields "c:d", and "p.ins/.." yields "/..".
INSTANTIATE_TEST_SUITE_P(
    Addresses, PlanTable,
    ::testing::Values(
        PlanCase{"https://reg.example/KANTEO/abonne.wan", true, "qz.wan"},
        PlanCase{"https://reg.example/KANTEO/abonne.ins", true, "qz.ins"},
        // The text ".ins" inside, another ending: the last three characters name the file.
        PlanCase{"https://reg.example/KANTEO/file.ins?id=7", true, "qz.d=7"},
        PlanCase{"https://reg.example/wan/x.wan.html", true, "qz.tml"},
        // Case-sensitive: upper case is not recognised.
        PlanCase{"https://reg.example/KANTEO/ABONNE.WAN", false, ""},
        PlanCase{"https://reg.example/KANTEO/conditions.pdf", false, ""}, PlanCase{"", false, ""},
        // Last three characters that would leave the kit folder or name a stream or a device.
        PlanCase{"https://reg.example/p.wan?f=a/b", false, ""},
        PlanCase{"https://reg.example/p.wan?f=a\\b", false, ""},
        PlanCase{"https://reg.example/p.ins?x=c:d", false, ""},
        PlanCase{"https://reg.example/p.ins/..", false, ""},
        PlanCase{"https://reg.example/p.ins?a=b*c", false, ""},
        PlanCase{"https://reg.example/p.ins?a=\"x\"", false, ""},
        PlanCase{"https://reg.example/p.ins?a=\tb", false, ""}));

// Kept out of the table because its const char* addresses would end at the NUL. Here the
// std::string keeps it, and the last three characters are 'a', NUL and 'b'.
TEST(PlanDownload, ExtensionWithNulIsLeftToTheBrowser) {
    const std::string address = std::string("https://reg.example/p.wan?a") + '\0' + "b";
    EXPECT_FALSE(PlanDownload(address, "/kit", '/').takeOver);
}

// With fewer than three characters, as in "an", the whole address is the extension. The address
// ".ins" is the shortest form of a match: marker and extension are the same text.
TEST(PlanDownload, ShortAddressUsesAllOfIt) {
    EXPECT_EQ(AddressExtension(".wan"), "wan");
    EXPECT_EQ(AddressExtension("an"), "an");
    const DownloadPlan plan = PlanDownload(".ins", "C:\\Kit", '\\');
    ASSERT_TRUE(plan.takeOver);
    EXPECT_EQ(plan.target, "C:\\Kit\\qz.ins");
}

TEST(PlanDownload, TargetLongerThanAPathMayBeIsNotBuilt) {
    // "/qz.wan" adds 7 characters, so this folder gives a target of exactly kMaxPath, which is
    // still accepted. One more 'k' goes over the limit and the download is not taken over.
    const std::string atLimit(kMaxPath - 7, 'k');  // + "/qz.wan" = 255 characters
    EXPECT_TRUE(PlanDownload("https://h/x.wan", atLimit, '/').takeOver);
    EXPECT_FALSE(PlanDownload("https://h/x.wan", atLimit + "k", '/').takeOver);
}

TEST(IsSafeExtension, AcceptsFileNameCharactersOnly) {
    for (const char* good : {"wan", "ins", "d=7", "a-b", "x.y", "1%2"}) {
        EXPECT_TRUE(IsSafeExtension(good)) << good;
    }
    // Windows drops a trailing dot or space from a file name, so "ab." and "ab " would name a
    // different file than the one planned. The last entry is split in two literals because a hex
    // escape takes in every hex digit after it, and 'a' and 'b' are hex digits.
    for (const char* bad :
         {"", "a/b", "a\\b", "c:d", "a*b", "a?b", "a<b", "a>b", "a|b", "x\"y", "ab.", "ab ",
          "\x7f"
          "ab"}) {
        EXPECT_FALSE(IsSafeExtension(bad)) << bad;
    }
}

}  // namespace
}  // namespace panoryx
