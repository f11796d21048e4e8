// RegistryHelper against the Linux store natively and the real registry under wine.
#include "common/registry_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "registry_sandbox.h"

namespace {

using common::RegistryHelper;
using common::SubKeyNode;
using common::ValueNode;

// Exercises RegistryHelper on keys, values and listings below a sandbox path, so each test starts
// from names of its own. Tests pass relative names, which Path turns into full paths under the
// sandbox root. The fixture records the number of open registry keys at the start and compares it
// after each test, so a helper call that leaves a key open fails the test that made it.
class RegistryHelperTest : public ::testing::Test {
  protected:
    // Runs while box_ is still alive, so a key held open by the sandbox would be counted too.
    void TearDown() override { EXPECT_EQ(platform::RegOpenKeyCount(), openAtStart_); }

    platform::RegKey root() const { return box_.root(); }
    std::string Path(const std::string& rest) const { return box_.Path(rest); }
    bool Exists(const std::string& rest) const {
        return RegistryHelper::KeyExists(root(), Path(rest).c_str());
    }
    // The size includes the terminating NUL, so "12" is stored as three bytes. The read tests rely
    // on this.
    bool WriteText(const std::string& rest, const char* name, const std::string& text) {
        return RegistryHelper::WriteValue(root(), Path(rest).c_str(), name, text.c_str(),
                                          static_cast<std::uint32_t>(text.size() + 1),
                                          platform::kRegSz);
    }

    // Must stay declared before box_: members are initialized in this order, and the count has to
    // be taken before the sandbox is set up.
    int openAtStart_ = platform::RegOpenKeyCount();
    kit_test::RegistrySandbox box_;
};

TEST_F(RegistryHelperTest, CreateKeyPathMakesEveryLevel) {
    EXPECT_TRUE(RegistryHelper::CreateKeyPath(root(), Path("A\\B\\C").c_str()));
    EXPECT_TRUE(Exists("A\\B\\C"));
    // An existing path again, and one more level below it.
    EXPECT_TRUE(RegistryHelper::CreateKeyPath(root(), Path("A\\B\\C").c_str()));
    EXPECT_TRUE(RegistryHelper::CreateKeyPath(root(), Path("A\\B\\C\\D").c_str()));
    EXPECT_TRUE(Exists("A\\B\\C\\D"));
}

TEST_F(RegistryHelperTest, CreateKeyPathWithATrailingBackslashCreatesButFails) {
    // A false result does not mean that nothing was created: both levels exist afterwards.
    EXPECT_FALSE(RegistryHelper::CreateKeyPath(root(), Path("A\\B\\").c_str()));
    EXPECT_TRUE(Exists("A"));
    EXPECT_TRUE(Exists("A\\B"));
}

TEST_F(RegistryHelperTest, CreateKeyPathRefusesPathsLongerThan254) {
    // The limit applies to the whole path, prefix included. With a prefix of 30 characters, this
    // tail has 225 and the whole path 255; `fits` below has 224, which gives exactly 254.
    const std::string tail(254 - Path("").size() + 1, 'x');  // one character too many
    EXPECT_FALSE(RegistryHelper::CreateKeyPath(root(), Path(tail).c_str()));
    EXPECT_FALSE(Exists(tail));
    // Not even the sandbox's base key exists, so the length is refused before the first level is
    // created. This check has to come before the path that fits, which creates the base.
    EXPECT_FALSE(RegistryHelper::KeyExists(root(), box_.base().c_str()));  // nothing at all
    const std::string fits(254 - Path("").size(), 'x');
    EXPECT_TRUE(RegistryHelper::CreateKeyPath(root(), Path(fits).c_str()));
}

TEST_F(RegistryHelperTest, WriteValueCreatesAMissingPath) {
    // Makes sure that the write below is what creates the three levels.
    ASSERT_FALSE(Exists("Taliq\\NodraV7K8\\CpeCnf"));
    ASSERT_TRUE(WriteText("Taliq\\NodraV7K8\\CpeCnf", "DeviceId", "12"));
    char data[16];
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    ASSERT_TRUE(RegistryHelper::ReadValue(root(), Path("Taliq\\NodraV7K8\\CpeCnf").c_str(),
                                          "DeviceId", data, &size, &type));
    // Building the string from the returned size checks the size as well: it must have gone from
    // 16 to 3, with the NUL counted.
    EXPECT_EQ(std::string(data, size), std::string("12\0", 3));
    EXPECT_EQ(type, platform::kRegSz);
    // A DWORD beside it, replacing nothing else.
    const std::uint32_t zero = 0;
    ASSERT_TRUE(RegistryHelper::WriteValue(root(), Path("Taliq\\NodraV7K8\\CpeCnf").c_str(),
                                           "DhcpEnable", &zero, 4, platform::kRegDword));
    // Starts at 7 so that the zero found afterwards can only come from the read.
    std::uint32_t number = 7;
    // The size is both input and output. The read above left it at 3, too small for a DWORD, so it
    // must be set again.
    size = sizeof number;
    ASSERT_TRUE(RegistryHelper::ReadValue(root(), Path("Taliq\\NodraV7K8\\CpeCnf").c_str(),
                                          "DhcpEnable", &number, &size, &type));
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(type, platform::kRegDword);
}

TEST_F(RegistryHelperTest, ReadValueEmptiesTheBufferOnlyWhenTheKeyOpens) {
    ASSERT_TRUE(WriteText("Read", "Present", "value"));
    struct Case {
        const char* key;
        const char* value;
        bool read;
        const char* left;  // what the buffer holds afterwards
    };
    const Case cases[] = {
        {"Read", "Present", true, "value"},
        {"Read", "Missing", false, ""},          // key opens: emptied
        {"Missing", "Present", false, "stale"},  // key does not open: untouched
    };
    for (const Case& c : cases) {
        // Buffer and size are set anew for each case, because a read may change both; "stale"
        // shows whether the buffer was touched.
        char data[16] = "stale";
        std::uint32_t size = sizeof data;
        EXPECT_EQ(
            RegistryHelper::ReadValue(root(), Path(c.key).c_str(), c.value, data, &size, nullptr),
            c.read)
            << c.key << " " << c.value;
        EXPECT_STREQ(data, c.left) << c.key << " " << c.value;
    }
    // "value" takes six bytes with its NUL, so three are too few: the read fails but still reports
    // the size, with which a caller can retry.
    char small[3] = "ab";
    std::uint32_t size = sizeof small;
    EXPECT_FALSE(
        RegistryHelper::ReadValue(root(), Path("Read").c_str(), "Present", small, &size, nullptr));
    EXPECT_EQ(size, 6u);  // the size the value needs
}

TEST_F(RegistryHelperTest, DeleteValue) {
    ASSERT_TRUE(WriteText("Del", "Completed", "1"));
    EXPECT_TRUE(RegistryHelper::DeleteValue(root(), Path("Del").c_str(), "Completed"));
    // Deleting is not idempotent: a value already gone gives false, just as a missing key does.
    EXPECT_FALSE(RegistryHelper::DeleteValue(root(), Path("Del").c_str(), "Completed"));
    EXPECT_FALSE(RegistryHelper::DeleteValue(root(), Path("Nowhere").c_str(), "Completed"));
}

TEST_F(RegistryHelperTest, EnumSubKeysComesLastEnumeratedFirst) {
    // Creation order and name order agree here, so the expected list holds whichever of the two
    // the store enumerates by.
    for (const char* name : {"X", "Y", "Z"}) {
        ASSERT_TRUE(
            RegistryHelper::CreateKeyPath(root(), Path(std::string("Enum\\") + name).c_str()));
    }
    const std::string base = Path("Enum");
    SubKeyNode* list = RegistryHelper::EnumSubKeys(root(), base.c_str());
    std::vector<std::string> names;
    for (SubKeyNode* node = list; node != nullptr; node = node->nextNode) {
        // The names are copied into strings, so they can still be compared after the list is
        // freed.
        names.push_back(node->keyName);
        EXPECT_EQ(std::string(node->keyPath), base + "\\" + node->keyName);
    }
    // X is enumerated first and ends up last, as when each new node is put at the head of the
    // list.
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "Y", "X"}));
    // The caller owns the list and must free it; the null result can be assigned to the list
    // pointer.
    EXPECT_EQ(RegistryHelper::FreeSubKeyList(list), nullptr);

    ASSERT_TRUE(RegistryHelper::CreateKeyPath(root(), Path("Leaf").c_str()));
    // A key without subkeys and a missing key both give null, so a caller who must tell them apart
    // needs KeyExists.
    EXPECT_EQ(RegistryHelper::EnumSubKeys(root(), Path("Leaf").c_str()), nullptr);
    EXPECT_EQ(RegistryHelper::EnumSubKeys(root(), Path("Nowhere").c_str()), nullptr);
}

TEST_F(RegistryHelperTest, EnumValuesComesLastEnumeratedFirst) {
    const std::uint32_t dword = 0x11223344;
    ASSERT_TRUE(WriteText("Vals", "X", "ten"));
    ASSERT_TRUE(RegistryHelper::WriteValue(root(), Path("Vals").c_str(), "Y", &dword, 4,
                                           platform::kRegDword));
    // The data has a zero byte in the middle, so its length is given as 3; measured as a C string
    // it would be 1.
    ASSERT_TRUE(RegistryHelper::WriteValue(root(), Path("Vals").c_str(), "Z", "\x01\x00\x02", 3,
                                           platform::kRegBinary));
    ValueNode* list = RegistryHelper::EnumValues(root(), Path("Vals").c_str());
    // Fatal assertions, since the references below dereference all three nodes.
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->nextNode, nullptr);
    ASSERT_NE(list->nextNode->nextNode, nullptr);
    const ValueNode& z = *list;
    const ValueNode& y = *list->nextNode;
    const ValueNode& x = *list->nextNode->nextNode;
    EXPECT_EQ(x.nextNode, nullptr);
    EXPECT_STREQ(z.valueName, "Z");
    EXPECT_EQ(z.valueType, platform::kRegBinary);
    // Compared by dataSize, so bytes after the embedded zero count as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(z.valueData), z.dataSize),
              std::string("\x01\x00\x02", 3));
    EXPECT_STREQ(y.valueName, "Y");
    EXPECT_EQ(y.valueType, platform::kRegDword);
    EXPECT_EQ(y.dataSize, 4u);
    EXPECT_EQ(std::memcmp(y.valueData, &dword, 4), 0);
    EXPECT_STREQ(x.valueName, "X");
    EXPECT_EQ(x.valueType, platform::kRegSz);
    // For a text, dataSize includes the NUL: four bytes for "ten".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(x.valueData), x.dataSize),
              std::string("ten\0", 4));
    // The references x, y and z point into the list and must not be used after this call.
    EXPECT_EQ(RegistryHelper::FreeValueList(list), nullptr);

    ASSERT_TRUE(RegistryHelper::CreateKeyPath(root(), Path("NoValues").c_str()));
    EXPECT_EQ(RegistryHelper::EnumValues(root(), Path("NoValues").c_str()), nullptr);
    EXPECT_EQ(RegistryHelper::EnumValues(root(), Path("Nowhere").c_str()), nullptr);
}

TEST_F(RegistryHelperTest, AValueTooLargeForANodeEndsTheListing) {
    // "A" and "B" come before "C" both in creation and in name order.
    ASSERT_TRUE(WriteText("Big", "A", "first"));
    // 1025 bytes are more than a node takes. The registry accepts the value; only the listing
    // stops at it.
    const std::string big(1025, 'x');
    ASSERT_TRUE(RegistryHelper::WriteValue(root(), Path("Big").c_str(), "B", big.data(),
                                           static_cast<std::uint32_t>(big.size()),
                                           platform::kRegBinary));
    ASSERT_TRUE(WriteText("Big", "C", "after"));
    ValueNode* list = RegistryHelper::EnumValues(root(), Path("Big").c_str());
    ASSERT_NE(list, nullptr);
    // A later value would stand at the head, so "A" alone in the list shows that B was left out
    // and C was not reached. Nothing in the result tells the caller that the listing is
    // incomplete.
    EXPECT_STREQ(list->valueName, "A");
    EXPECT_EQ(list->nextNode, nullptr);
    RegistryHelper::FreeValueList(list);
}

}  // namespace
