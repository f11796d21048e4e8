// Well-known folders and the locale-name mapping, on both builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/env_vars.h"
#include "platform/os_info.h"
#include "platform/paths.h"

namespace {

using namespace platform;

TEST(PathsTest, WindowsDirectory) {
    // Linux: the kit's state directory, created; Windows: the system's own.
    const std::string folder = MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string saved = GetEnvironmentValue("TELLURA_STATE_DIR");
    SetEnvironmentValue("TELLURA_STATE_DIR", folder + "/state/tellura/");
    const std::string dir = WindowsDirectory();
    SetEnvironmentValue("TELLURA_STATE_DIR", saved);
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), PathSeparator());
    if (PathSeparator() == '/') {
        EXPECT_EQ(dir, folder + "/state/tellura");
    }
    // A trace log can be made there.
    const std::string probe = dir + PathSeparator() + "tellura-probe.log";
    std::ofstream(probe) << "x";
    EXPECT_TRUE(FileExists(probe));
    std::remove(probe.c_str());
    RemoveFolderTree(folder);
}

TEST(PathsTest, FileExistsOnlyForFiles) {
    const std::string folder = MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string file = folder + PathSeparator() + "Sensat.bin";
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(folder + PathSeparator() + "missing"));
    RemoveFolderTree(folder);
    EXPECT_FALSE(FileExists(file));
}

TEST(PathsTest, ModuleDirectoryHoldsThisProgram) {
    const std::string dir = ModuleDirectory();
    ASSERT_FALSE(dir.empty());
    const std::string program = dir + PathSeparator() + "platform_paths_language_test";
    EXPECT_TRUE(FileExists(program) || FileExists(program + ".exe")) << dir;
}

TEST(PathsTest, DefaultProgramFilesDir) {
    const std::string dir = DefaultProgramFilesDir();
    ASSERT_GT(dir.size(), 1u);
    EXPECT_NE(dir.back(), PathSeparator());
    if (PathSeparator() == '/') {
        EXPECT_EQ(dir.substr(dir.size() - 4), "/lib");
    }
}

TEST(LocaleNameTest, PrimaryLanguages) {
    struct Case {
        const char* locale;
        std::uint16_t primary;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", 0x0C}, {"fr_BE", 0x0C}, {"en", 0x09},      {"en_GB.ISO-8859-1", 0x09},
        {"es_ES", 0x0A},       {"pt_BR", 0x16}, {"nl_NL", 0x13},   {"de_DE@euro", 0x07},
        {"pl_PL.UTF-8", 0x15}, {"pl", 0x15},    {"it_IT", 0x10},   {"ru_RU", 0x19},
        {"C", 0x09},           {"POSIX", 0x09}, {"C.UTF-8", 0x09}, {"", 0x09},
        {"xx_YY", 0x09},       {"fra", 0x09},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrimaryLanguageFromLocale(c.locale), c.primary) << c.locale;
    }
}

}  // namespace
