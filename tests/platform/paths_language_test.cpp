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
    // Neither level exists yet and the path ends in a slash: the call has to create both and drop
    // the slash.
    SetEnvironmentValue("TELLURA_STATE_DIR", folder + "/state/tellura/");
    const std::string dir = WindowsDirectory();
    // Put back before the first check that can end the test, so a failure doesn't leave the
    // variable pointing at a temporary folder.
    SetEnvironmentValue("TELLURA_STATE_DIR", saved);
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), PathSeparator());
    if (PathSeparator() == '/') {
        EXPECT_EQ(dir, folder + "/state/tellura");
    }
    // A trace log can be made there.
    const std::string probe = dir + PathSeparator() + "tellura-probe.log";
    // The unnamed stream closes at the end of the statement, so the file can be removed below;
    // Windows refuses that for an open one.
    std::ofstream(probe) << "x";
    EXPECT_TRUE(FileExists(probe));
    // Removed by hand because on Windows it lies in the system's folder, outside the temporary
    // tree deleted next.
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
    // Shows that removing the tree takes the files in it too.
    EXPECT_FALSE(FileExists(file));
}

TEST(PathsTest, ModuleDirectoryHoldsThisProgram) {
    const std::string dir = ModuleDirectory();
    ASSERT_FALSE(dir.empty());
    // Has to match the name the build gives this test program; renaming the target breaks the
    // test.
    const std::string program = dir + PathSeparator() + "platform_paths_language_test";
    EXPECT_TRUE(FileExists(program) || FileExists(program + ".exe")) << dir;
}

TEST(PathsTest, DefaultProgramFilesDir) {
    const std::string dir = DefaultProgramFilesDir();
    // More than one character, so a bare "/" doesn't pass for a folder.
    ASSERT_GT(dir.size(), 1u);
    EXPECT_NE(dir.back(), PathSeparator());
    if (PathSeparator() == '/') {
        EXPECT_EQ(dir.substr(dir.size() - 4), "/lib");
    }
}

TEST(PathsTest, WritableProgramFilesDirIsTheUsersDataFolderOnLinux) {
    if (PathSeparator() != '/') {
        // Windows: the setup's Program Files folder serves for writing too.
        EXPECT_EQ(DefaultWritableProgramFilesDir(), DefaultProgramFilesDir());
        return;
    }
    const std::string savedXdg = GetEnvironmentValue("XDG_DATA_HOME");
    const std::string savedHome = GetEnvironmentValue("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Row one drops the trailing slash before adding "tellura". In row two an empty XDG_DATA_HOME
    // counts as unset, so HOME is used. Row three does the same for a relative path, and the slash
    // after "/home/u" must not be doubled.
    const Case cases[] = {
        {"/data/user/", "/home/u", "/data/user/tellura"},
        {"", "/home/u", "/home/u/.local/share/tellura"},
        {"relative/data", "/home/u/", "/home/u/.local/share/tellura"},  // relative: ignored
    };
    for (const Case& c : cases) {
        // Both variables are set in each round, so no case depends on the one before.
        SetEnvironmentValue("XDG_DATA_HOME", c.xdg);
        SetEnvironmentValue("HOME", c.home);
        // EXPECT, not ASSERT: after a mismatch the loop goes on and the variables are still
        // restored below.
        EXPECT_EQ(DefaultWritableProgramFilesDir(), c.expected) << c.xdg;
    }
    SetEnvironmentValue("XDG_DATA_HOME", savedXdg);
    SetEnvironmentValue("HOME", savedHome);
    // Never the installed folder, which an ordinary user cannot write.
    EXPECT_NE(DefaultWritableProgramFilesDir(), DefaultProgramFilesDir());
}

TEST(PathsTest, MakeFoldersCreatesEveryLevelOnce) {
    const std::string root = MakeTemporaryFolder();
    ASSERT_FALSE(root.empty());
    const char sep = PathSeparator();
    // Only root exists; the three levels below it are missing, and the last has spaces in its
    // name.
    const std::string kit = root + sep + "data" + sep + "TALIQ" + sep + "TALIQ Nodra V7K8";
    EXPECT_TRUE(MakeFolders(kit));
    std::ofstream(kit + sep + "qz.wan") << "[x]";
    EXPECT_TRUE(FileExists(kit + sep + "qz.wan"));
    EXPECT_TRUE(MakeFolders(kit));  // existing: fine, nothing lost
    EXPECT_TRUE(FileExists(kit + sep + "qz.wan"));
    // A file in the way is no folder.
    EXPECT_FALSE(MakeFolders(kit + sep + "qz.wan" + sep + "below"));
    // An empty path names no folder, so it counts as a failure, not as nothing to do.
    EXPECT_FALSE(MakeFolders(""));
    RemoveFolderTree(root);
}

TEST(LocaleNameTest, PrimaryLanguages) {
    struct Case {
        const char* locale;
        // The low ten bits of a Windows language id, without the region: French in France is
        // 0x040C, and 0x040C & 0x3FF is 0x0C, the same as for fr_BE.
        std::uint16_t primary;
    };
    // Region, encoding and "@" suffix don't change the result. Names without a known language, the
    // empty one included, fall back to English, 0x09. "fra" does so too: the code must be matched
    // whole, not by its first two letters.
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
