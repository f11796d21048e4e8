// The registry layer: the same cases against the Linux store and the real Windows registry.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "registry_sandbox.h"

namespace {

using namespace platform;

class RegistryTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(RegOpenKeyCount(), openAtStart_); }

    RegKey Create(const std::string& rest) {
        RegKey key = 0;
        EXPECT_TRUE(RegCreate(box_.root(), box_.Path(rest).c_str(), &key)) << rest;
        return key;
    }

    std::vector<std::string> SubKeys(RegKey key) {
        std::vector<std::string> names;
        char name[256];
        for (std::uint32_t i = 0; RegEnumKey(key, i, name, sizeof name); ++i) names.push_back(name);
        return names;
    }

    std::vector<std::string> ValueNames(RegKey key) {
        std::vector<std::string> names;
        for (std::uint32_t i = 0;; ++i) {
            char name[256];
            std::uint32_t nameSize = sizeof name;
            unsigned char data[64];
            std::uint32_t dataSize = sizeof data;
            std::uint32_t type = 0;
            if (!RegEnumValue(key, i, name, &nameSize, &type, data, &dataSize)) break;
            EXPECT_EQ(nameSize, std::strlen(name));
            names.push_back(name);
        }
        return names;
    }

    int openAtStart_ = RegOpenKeyCount();
    kit_test::RegistrySandbox box_;
};

TEST_F(RegistryTest, CreateMakesEveryLevelAndOpenIgnoresCase) {
    RegClose(Create("One\\Two\\Three"));
    RegKey key = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("oNE\\two\\THREE").c_str(), RegAccess::Read, &key));
    RegClose(key);
    EXPECT_FALSE(RegOpen(box_.root(), box_.Path("One\\Four").c_str(), RegAccess::Read, &key));
}

TEST_F(RegistryTest, ValuesKeepTypeAndExactBytes) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string bytes;
    };
    const std::uint32_t dword = 0x01020304;
    const std::vector<Case> cases = {
        {"Text", kRegSz, std::string("Taliq\0", 6)},  // with its terminator, as callers give it
        {"Unterminated", kRegSz, "10.0.0.138"},       // stored size without the zero (below)
        {"Number", kRegDword, std::string(reinterpret_cast<const char*>(&dword), 4)},
        {"Blob", kRegBinary, std::string("\x00\xff\x00\x7f", 4)},
        {"List", kRegMultiSz, std::string("a\0bc\0\0", 6)},
        {"Empty", kRegSz, std::string()},
        {"", kRegSz, std::string("default\0", 8)},  // the key's unnamed value
    };
    const RegKey key = Create("Values");
    for (const Case& c : cases) {
        // Windows adds the zero to a string value given without one when the byte after the
        // given size happens to be zero; a byte of junk there keeps the given size exact.
        const std::string source = c.bytes + "#";
        ASSERT_TRUE(
            RegSet(key, c.name, c.type, source.data(), static_cast<std::uint32_t>(c.bytes.size())))
            << c.name;
    }
    for (const Case& c : cases) {
        char data[64] = {};
        std::uint32_t size = sizeof data;
        std::uint32_t type = 99;
        ASSERT_TRUE(RegQuery(key, c.name, &type, data, &size)) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::string(data, size), c.bytes) << c.name;
    }
    RegClose(key);
}

TEST_F(RegistryTest, QueryReportsTheSizeNeeded) {
    const RegKey key = Create("Sizes");
    ASSERT_TRUE(RegSet(key, "Text", kRegSz, "abcdef", 7));
    std::uint32_t size = 0;
    EXPECT_TRUE(RegQuery(key, "Text", nullptr, nullptr, &size));  // size only
    EXPECT_EQ(size, 7u);
    char small[4];
    size = sizeof small;
    EXPECT_FALSE(RegQuery(key, "Text", nullptr, small, &size));
    EXPECT_EQ(size, 7u);
    size = sizeof small;
    EXPECT_FALSE(RegQuery(key, "Missing", nullptr, small, &size));
    RegClose(key);
}

TEST_F(RegistryTest, ReplacingAValueAndNamesIgnoreCase) {
    const RegKey key = Create("Replace");
    ASSERT_TRUE(RegSet(key, "First", kRegSz, "1", 2));
    ASSERT_TRUE(RegSet(key, "Second", kRegSz, "2", 2));
    ASSERT_TRUE(RegSet(key, "FIRST", kRegDword, "\x05\0\0\0", 4));
    char data[8];
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    ASSERT_TRUE(RegQuery(key, "first", &type, data, &size));
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(RegDeleteValue(key, "SECOND"));
    EXPECT_FALSE(RegDeleteValue(key, "Second"));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"First"}));
    RegClose(key);
}

// Letters of the Windows code page (1252, as the kit's 8-bit names come) are one name with
// their partner of the other case only, in both builds: the Linux store folds as the registry.
TEST_F(RegistryTest, CodePageLettersFoldAsTheRegistryFoldsThem) {
    const struct {
        const char* made;
        const char* asked;
        bool same;
    } cases[] = {
        {"\xC9t\xE9", "\xE9T\xC9", true},  // É é
        {"\x8A", "\x9A", true},            // Š š
        {"\x8C", "\x9C", true},            // Œ œ
        {"\x9F", "\xFF", true},            // Ÿ ÿ
        {"\xC6", "\xE6", true},            // Æ æ
        {"\xD0", "\xF0", true},            // Ð ð
        {"\xDF", "SS", false},             // ß
        {"\xDF", "s", false},
        {"\xB5", "M", false},  // µ
        {"\xAA", "A", false},  // ª
        {"\xBA", "o", false},  // º
        {"\x83", "F", false},  // ƒ
        {"\xB2", "2", false},  // ²
        {"\xC9", "E", false},  // É and its letter without the accent
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::string folder = "CodePage" + std::to_string(n++) + "\\";
        const RegKey made = Create(folder + c.made);
        ASSERT_TRUE(RegSet(made, c.made, kRegSz, "x", 2));
        RegClose(made);
        RegKey key = 0;
        const bool opened =
            RegOpen(box_.root(), box_.Path(folder + c.asked).c_str(), RegAccess::Read, &key);
        EXPECT_EQ(opened, c.same);
        if (opened) RegClose(key);
        ASSERT_TRUE(
            RegOpen(box_.root(), box_.Path(folder + c.made).c_str(), RegAccess::Read, &key));
        std::uint32_t size = 0;
        EXPECT_EQ(RegQuery(key, c.asked, nullptr, nullptr, &size), c.same);
        RegClose(key);
    }
}

TEST_F(RegistryTest, ValueEnumerationIsStable) {
    // Windows lists values in the order they were made, wine sorts them; both keep the order
    // when a value is replaced. The Linux store's order is tested with the store.
    const RegKey key = Create("Order");
    for (const char* name : {"Zeta", "alpha", "Mid"}) ASSERT_TRUE(RegSet(key, name, kRegSz, "", 0));
    const std::vector<std::string> before = ValueNames(key);
    EXPECT_EQ(before.size(), 3u);
    ASSERT_TRUE(RegSet(key, "ALPHA", kRegDword, "\x01\0\0\0", 4));
    EXPECT_EQ(ValueNames(key), before);
    RegClose(key);
}

TEST_F(RegistryTest, SubKeysEnumerateSortedIgnoringCase) {
    const RegKey key = Create("Keys");
    for (const char* name : {"Zeta", "alpha", "Mid", "beta"}) {
        RegKey sub = 0;
        ASSERT_TRUE(RegCreate(key, name, &sub));
        RegClose(sub);
    }
    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"alpha", "beta", "Mid", "Zeta"}));
    char tiny[3];
    EXPECT_FALSE(RegEnumKey(key, 0, tiny, sizeof tiny));  // "alpha" does not fit
    RegClose(key);
}

TEST_F(RegistryTest, AccessRightsOfTheOpenedKey) {
    RegClose(Create("Rights"));
    RegKey reader = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Rights").c_str(), RegAccess::Read, &reader));
    EXPECT_FALSE(RegSet(reader, "V", kRegSz, "x", 2));
    RegClose(reader);
    RegKey writer = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Rights").c_str(), RegAccess::Write, &writer));
    EXPECT_TRUE(RegSet(writer, "V", kRegSz, "x", 2));
    RegClose(writer);
    RegKey querier = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Rights").c_str(), RegAccess::QueryValue, &querier));
    EXPECT_EQ(ValueNames(querier), (std::vector<std::string>{"V"}));
    RegClose(querier);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
    // Siblings at several depths: the walk must not stop after the first subkey of a level.
    for (const char* path : {"Tree\\A\\B", "Tree\\A\\C\\D", "Tree\\A\\E", "Tree\\F"}) {
        RegClose(Create(path));
    }
    const RegKey a = Create("Tree\\A");
    ASSERT_TRUE(RegSet(a, "V", kRegSz, "x", 2));
    RegClose(a);
    EXPECT_TRUE(RegDeleteTree(box_.root(), box_.Path("Tree").c_str()));
    RegKey key = 0;
    EXPECT_FALSE(RegOpen(box_.root(), box_.Path("Tree").c_str(), RegAccess::Read, &key));
    EXPECT_FALSE(RegDeleteTree(box_.root(), box_.Path("Tree").c_str()));
    // A key of the same name made afresh has nothing of the old one.
    const RegKey again = Create("Tree\\A");
    std::uint32_t size = 0;
    EXPECT_FALSE(RegQuery(again, "V", nullptr, nullptr, &size));
    EXPECT_TRUE(SubKeys(again).empty());
    RegClose(again);
}

}  // namespace
