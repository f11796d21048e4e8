// The Linux registry store: where it lives, its value order, crashes and several processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/env_vars.h"
#include "platform/paths.h"
#include "platform/posix/registry_names.h"
#include "platform/posix/registry_store.h"
#include "platform/registry.h"
#include "registry_sandbox.h"

namespace {

using namespace platform;

class RegistryStoreTest : public ::testing::Test {
  protected:
    RegKey Create(const std::string& rest) {
        RegKey key = 0;
        EXPECT_TRUE(RegCreate(box_.root(), box_.Path(rest).c_str(), &key));
        return key;
    }

    kit_test::RegistrySandbox box_;
};

// Restores an environment variable when the test ends.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name) : name_(name), value_(GetEnvironmentValue(name)) {}
    ~SavedVariable() { SetEnvironmentValue(name_, value_); }

  private:
    const char* name_;
    std::string value_;
};

TEST_F(RegistryStoreTest, TheStoreFileFollowsTheEnvironment) {
    SavedVariable registry("TELLURA_REGISTRY");
    SavedVariable state("XDG_STATE_HOME");
    SavedVariable home("HOME");
    struct Case {
        const char* registry;
        const char* xdgState;
        const char* home;
        const char* file;  // below the sandbox folder
    };
    const Case cases[] = {
        {"/explicit/kit.db", "/xdg", "/home", "/explicit/kit.db"},
        {"", "/xdg", "/home", "/xdg/tellura/registry.db"},
        {"", "relative/ignored", "/home", "/home/.local/state/tellura/registry.db"},
        {"", "", "/home", "/home/.local/state/tellura/registry.db"},
    };
    const std::string root = box_.folder();
    for (const Case& c : cases) {
        auto under = [&](const char* path) { return path[0] == '/' ? root + path : path; };
        SetEnvironmentValue("TELLURA_REGISTRY", c.registry[0] != '\0' ? under(c.registry) : "");
        SetEnvironmentValue("XDG_STATE_HOME", under(c.xdgState));
        SetEnvironmentValue("HOME", under(c.home));
        RegKey key = 0;
        ASSERT_TRUE(RegCreate(kHkeyLocalMachine, "Software\\Taliq\\NodraV7K8", &key)) << c.file;
        EXPECT_TRUE(RegSet(key, "TelnetTrace", kRegDword, "\1\0\0\0", 4));
        RegClose(key);
        EXPECT_TRUE(FileExists(root + c.file)) << c.file;
    }
}

TEST_F(RegistryStoreTest, ValuesEnumerateInOrderOfCreation) {
    // As Windows keeps them; wine sorts them instead.
    const RegKey key = Create("Order");
    for (const char* name : {"Zeta", "alpha", "Mid"}) ASSERT_TRUE(RegSet(key, name, kRegSz, "", 0));
    ASSERT_TRUE(RegSet(key, "ALPHA", kRegDword, "\1\0\0\0", 4));  // replaced in place
    std::vector<std::string> names;
    char name[64];
    std::uint32_t size = sizeof name;
    for (std::uint32_t i = 0; RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr); ++i) {
        names.push_back(name);
        size = sizeof name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    RegClose(key);
}

// Writes values "V<i>" = i and "Counter" = i for i = 0, 1, 2 ... and reports every i whose
// write has committed through `report`; never returns.
[[noreturn]] void WriteForever(const std::string& keyPath, int report) {
    RegKey key = 0;
    if (!RegCreate(kHkeyCurrentUser, keyPath.c_str(), &key)) _exit(2);
    for (std::uint32_t i = 0;; ++i) {
        const std::string name = "V" + std::to_string(i);
        if (!RegSet(key, name.c_str(), kRegDword, &i, 4)) _exit(3);
        if (!RegSet(key, "Counter", kRegDword, &i, 4)) _exit(4);
        if (write(report, &i, sizeof i) != sizeof i) _exit(5);
    }
}

TEST_F(RegistryStoreTest, AKilledWriterLosesNothingThatCommitted) {
    RegClose(Create("Crash"));  // the parent has the store open too
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        WriteForever(box_.Path("Crash"), fds[1]);
    }
    close(fds[1]);
    // Let it commit a good number of writes, then kill it in the middle of its loop.
    std::uint32_t last = 0;
    std::uint32_t seen = 0;
    while (seen < 200 && read(fds[0], &last, sizeof last) == sizeof last) ++seen;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << status;
    while (read(fds[0], &last, sizeof last) == sizeof last) ++seen;  // reports still in the pipe
    close(fds[0]);
    ASSERT_GE(seen, 200u);

    RegKey key = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Crash").c_str(), RegAccess::Read, &key));
    std::uint32_t counter = 0;
    std::uint32_t size = 4;
    ASSERT_TRUE(RegQuery(key, "Counter", nullptr, &counter, &size));
    EXPECT_GE(counter, last);  // one more write may have committed before its report
    for (std::uint32_t i = 0; i <= last; ++i) {
        std::uint32_t value = ~0u;
        size = 4;
        const std::string name = "V" + std::to_string(i);
        ASSERT_TRUE(RegQuery(key, name.c_str(), nullptr, &value, &size)) << name;
        ASSERT_EQ(value, i) << name;
    }
    RegClose(key);
    // And the store still takes writes.
    const RegKey again = Create("Crash");
    EXPECT_TRUE(RegSet(again, "After", kRegSz, "ok", 3));
    RegClose(again);
}

TEST_F(RegistryStoreTest, SeveralProcessesWriteAtOnce) {
    RegClose(Create("Shared"));
    constexpr int kWriters = 3;
    constexpr std::uint32_t kEach = 100;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RegKey key = 0;
            if (!RegOpen(kHkeyCurrentUser, box_.Path("Shared").c_str(), RegAccess::Write, &key)) {
                _exit(2);
            }
            for (std::uint32_t i = 0; i < kEach; ++i) {
                const std::string name = "W" + std::to_string(w) + "-" + std::to_string(i);
                if (!RegSet(key, name.c_str(), kRegDword, &i, 4)) _exit(3);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    RegKey key = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Shared").c_str(), RegAccess::Read, &key));
    std::uint32_t count = 0;
    char name[64];
    std::uint32_t size = sizeof name;
    while (RegEnumValue(key, count, name, &size, nullptr, nullptr, nullptr)) {
        ++count;
        size = sizeof name;
    }
    EXPECT_EQ(count, kWriters * kEach);
    RegClose(key);
}

// Runs `body` in a child process and answers its exit code; the child closes the store at
// its end as any program does.
template <typename Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        const int code = body();
        std::exit(code);  // destructors run: the store is closed as at a program's end
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RegistryStoreTest, ManyProcessesCreatingANewStoreAtOnceAllSucceed) {
    // Nothing in this process has touched the store: its file does not exist yet.
    ASSERT_NE(access(box_.storePath().c_str(), F_OK), 0);
    constexpr int kProcesses = 24;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            char go = 0;
            if (read(gate[0], &go, 1) != 0) _exit(5);  // all start when the gate closes
            // Spread over a few milliseconds, as programs started one after another are: the
            // later ones meet the earlier ones in the middle of making the store.
            usleep(static_cast<useconds_t>(i % 12) * 700);
            RegKey key = 0;
            if (!RegCreate(kHkeyCurrentUser, box_.Path("Trace").c_str(), &key)) _exit(2);
            const std::string name = "P" + std::to_string(i);
            if (!RegSet(key, name.c_str(), kRegSz, "1", 2)) _exit(3);
            RegClose(key);
            _exit(0);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    int failed = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "of " << kProcesses << " processes";
    RegKey key = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Trace").c_str(), RegAccess::Read, &key));
    std::uint32_t count = 0;
    char name[64];
    std::uint32_t size = sizeof name;
    while (RegEnumValue(key, count, name, &size, nullptr, nullptr, nullptr)) {
        ++count;
        size = sizeof name;
    }
    EXPECT_EQ(count, static_cast<std::uint32_t>(kProcesses));
    RegClose(key);
}

TEST_F(RegistryStoreTest, AStoreThatCanOnlyBeReadAnswersReadsAndRefusesWrites) {
    const std::string key = box_.Path("Taliq");
    ASSERT_EQ(InChild([&] {
                  RegKey k = 0;
                  return RegCreate(kHkeyCurrentUser, key.c_str(), &k) &&
                                 RegSet(k, "TelnetTrace", kRegSz, "1", 2)
                             ? 0
                             : 1;
              }),
              0);
    // Another user's store (root ignores file modes), else a read-only file in a read-only
    // folder.
    const bool asOtherUser = geteuid() == 0;
    if (asOtherUser) {
        ASSERT_EQ(chmod(box_.folder().c_str(), 0755), 0);
        ASSERT_EQ(chmod(box_.storePath().c_str(), 0644), 0);
    } else {
        ASSERT_EQ(chmod(box_.storePath().c_str(), 0444), 0);
        ASSERT_EQ(chmod(box_.folder().c_str(), 0555), 0);
    }
    const int code = InChild([&] {
        if (asOtherUser && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        RegKey k = 0;
        if (!RegOpen(kHkeyCurrentUser, key.c_str(), RegAccess::Read, &k)) return 11;
        char value[8] = {};
        std::uint32_t size = sizeof value;
        if (!RegQuery(k, "TelnetTrace", nullptr, value, &size) || std::string(value) != "1") {
            return 12;
        }
        RegClose(k);
        if (!RegOpen(kHkeyCurrentUser, key.c_str(), RegAccess::All, &k)) return 13;
        if (RegSet(k, "TelnetTrace", kRegSz, "0", 2)) return 14;
        RegClose(k);
        RegKey made = 0;
        if (RegCreate(kHkeyCurrentUser, box_.Path("New").c_str(), &made)) return 15;
        return 0;
    });
    chmod(box_.folder().c_str(), 0700);
    chmod(box_.storePath().c_str(), 0600);
    EXPECT_EQ(code, 0) << "10 cannot change user, 11 not opened, 12 not read, 14/15 written";
    // Nothing changed, and the store is writable again for its owner.
    RegKey k = 0;
    ASSERT_TRUE(RegOpen(box_.root(), key.c_str(), RegAccess::All, &k));
    char value[8] = {};
    std::uint32_t size = sizeof value;
    EXPECT_TRUE(RegQuery(k, "TelnetTrace", nullptr, value, &size));
    EXPECT_STREQ(value, "1");
    EXPECT_TRUE(RegSet(k, "TelnetTrace", kRegSz, "0", 2));
    RegClose(k);
}

// The reader's side of the pause in the middle of its copy of the store: tells the owner, waits
// for its write.
int g_toOwner = -1;
int g_fromOwner = -1;
void LetTheOwnerWrite() {
    static bool once = false;  // a copy taken again is not paused again
    if (once) return;
    once = true;
    const char go = 1;
    char done = 0;
    if (write(g_toOwner, &go, 1) != 1 || read(g_fromOwner, &done, 1) != 1) _exit(20);
}

// A reader that may not create the journal files reads a copy of the store; the owner writes
// (and rewrites the file) while that copy is half taken. The reader must see one state of the
// store, never the first half of one and the second half of the other.
TEST_F(RegistryStoreTest, AReadOnlyCopyIsNeverHalfOldHalfNew) {
    if (geteuid() != 0) GTEST_SKIP() << "a reader that may not write the folder needs another user";
    constexpr std::uint32_t kSize = 64 * 1024;  // the value spans many pages
    const std::string key = box_.Path("Torn");
    ASSERT_EQ(InChild([&] {
                  RegKey k = 0;
                  const std::string old(kSize, 'a');
                  return RegCreate(kHkeyCurrentUser, key.c_str(), &k) &&
                                 RegSet(k, "V", kRegBinary, old.data(), kSize)
                             ? 0
                             : 1;
              }),
              0);
    struct stat journal;
    ASSERT_NE(stat((box_.storePath() + "-wal").c_str(), &journal), 0) << "no writer is left";
    ASSERT_EQ(chmod(box_.folder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(box_.storePath().c_str(), 0644), 0);
    int toOwner[2], fromOwner[2];
    ASSERT_EQ(pipe(toOwner), 0);
    ASSERT_EQ(pipe(fromOwner), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        g_toOwner = toOwner[1];
        g_fromOwner = fromOwner[0];
        RegKey k = 0;
        if (!RegOpen(kHkeyCurrentUser, key.c_str(), RegAccess::Read, &k)) _exit(11);
        // Each call reads a copy of its own: the owner writes during the one that reads the value.
        registry_store::SetSnapshotPause(LetTheOwnerWrite);
        std::string data(kSize, '\0');
        std::uint32_t size = kSize;
        if (!RegQuery(k, "V", nullptr, &data[0], &size) || size != kSize) _exit(12);
        const std::size_t as = data.find_first_not_of('a');
        const std::size_t bs = data.find_first_not_of('b');

        _exit(as == std::string::npos || bs == std::string::npos ? 0 : 13);
    }
    close(toOwner[1]);  // a reader that ends without pausing shows as the end of the pipe
    close(fromOwner[0]);
    char go = 0;
    const bool paused = read(toOwner[0], &go, 1) == 1;
    EXPECT_TRUE(paused) << "the reader never copied the store";
    if (paused) {
        // The owner writes a new value of the same size, which SQLite writes over the old one's
        // pages; its connection's end copies them into the file.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(box_.storePath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* update = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE reg_values SET data = ?1 WHERE name = 'V'", -1,
                                     &update, nullptr),
                  SQLITE_OK);
        const std::string fresh(kSize, 'b');
        sqlite3_bind_blob(update, 1, fresh.data(), static_cast<int>(kSize), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        sqlite3_close(db);
        const char done = 1;
        EXPECT_EQ(write(fromOwner[1], &done, 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    chmod(box_.folder().c_str(), 0700);
    chmod(box_.storePath().c_str(), 0600);
    close(toOwner[0]);
    close(fromOwner[1]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 cannot change user, 11 not opened, 12 not read, 13 half old and half new";
}

TEST_F(RegistryStoreTest, NamesMatchIgnoringCaseBeyondAsciiInUtf8AndTheWindowsCodePage) {
    const RegKey made = Create("CAFÉ");
    ASSERT_TRUE(RegSet(made, "Wert-Ä", kRegDword, "\1\0\0\0", 4));
    RegClose(made);
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"café", "wert-ä"}, {"caf\xe9", "WERT-\xc4"}, {"CAF\xc9", "wert-\xe4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        RegKey key = 0;
        ASSERT_TRUE(RegOpen(box_.root(), box_.Path(c.key).c_str(), RegAccess::All, &key));
        std::uint32_t size = 0;
        EXPECT_TRUE(RegQuery(key, c.value, nullptr, nullptr, &size));
        EXPECT_EQ(size, 4u);
        RegClose(key);
        // Creating under another case opens the same key: still one sub key.
        RegKey again = 0;
        ASSERT_TRUE(RegCreate(box_.root(), box_.Path(c.key).c_str(), &again));
        ASSERT_TRUE(RegSet(again, c.value, kRegDword, "\2\0\0\0", 4));
        RegClose(again);
    }
    RegKey base = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.base().c_str(), RegAccess::Read, &base));
    char name[64];
    EXPECT_TRUE(RegEnumKey(base, 0, name, sizeof name));
    EXPECT_STREQ(name, "CAFÉ");
    EXPECT_FALSE(RegEnumKey(base, 1, name, sizeof name));
    RegClose(base);
    // Different letters stay different names.
    RegKey other = 0;
    EXPECT_FALSE(RegOpen(box_.root(), box_.Path("cafe").c_str(), RegAccess::Read, &other));
}

TEST_F(RegistryStoreTest, NamesFoldByWindowsUpperCaseTableOnly) {
    struct Case {
        const char* made;
        const char* asked;
        bool same;  // Windows compares them as one name
    };
    const Case cases[] = {
        {"\u00C9", "\u00E9", true},  // É é
        {"\u03A3", "\u03C3", true},  // Σ σ
        {"\u01C4", "\u01C6", true},  // Ǆ ǆ
        {"\u0416", "\u0436", true},  // Ж ж
        {"\u0100", "\u0101", true},  // Ā ā
        {"\uFF3A", "\uFF5A", true},  // fullwidth Z z
        {"\u00FF", "\u0178", true},  // ÿ Ÿ
        {"i", "\u0131", false},      // dotless ı
        {"I", "\u0131", false},
        {"s", "\u017F", false},  // long ſ
        {"S", "\u017F", false},
        {"\u039C", "\u00B5", false},  // Μ and the micro sign µ
        {"\u03BC", "\u00B5", false},  // μ µ
        {"\u03A3", "\u03C2", false},  // Σ and final ς
        {"\u01C4", "\u01C5", false},  // Ǆ and title-case ǅ
        {"\u01C6", "\u01C5", false},
        {"k", "\u212A", false},               // Kelvin sign
        {"\u00E5", "\u212B", false},          // å and the Ångström sign
        {"\u00DF", "\u1E9E", false},          // ß ẞ
        {"\U00010428", "\U00010400", false},  // Deseret: Windows leaves pairs of surrogates be
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.made) + " / " + c.asked);
        const std::string folder = "Fold" + std::to_string(n++) + "\\";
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

// Over every character of the BMP: a letter folds to itself or to one partner of its own, a
// non-ASCII letter never to an ASCII one, and folding twice changes nothing.
TEST(RegistryNames, FoldingPairsLettersOneToOneAndKeepsAsciiApart) {
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    };
    std::map<std::string, std::vector<char32_t>> byFolded;
    int folded = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string name = utf8(c);
        const std::string once =
            registry_names::FoldName(name.data(), static_cast<int>(name.size()));
        const std::string twice =
            registry_names::FoldName(once.data(), static_cast<int>(once.size()));
        EXPECT_EQ(twice, once) << std::hex << static_cast<unsigned>(c);
        if (c >= 0x80) {
            EXPECT_GE(static_cast<unsigned char>(once[0]), 0x80u)
                << std::hex << static_cast<unsigned>(c) << " folds to ASCII";
        }
        if (once != name) ++folded;
        byFolded[once].push_back(c);
    }
    for (const auto& entry : byFolded) {
        EXPECT_LE(entry.second.size(), 2u)
            << std::hex << static_cast<unsigned>(entry.second[0]) << " "
            << static_cast<unsigned>(entry.second[1]) << " "
            << static_cast<unsigned>(entry.second[2]) << " are one name";
    }
    EXPECT_GT(folded, 1000) << "letters beyond ASCII fold too";
}

TEST_F(RegistryStoreTest, KeyNamesAreLimitedInCharactersNotBytes) {
    auto repeated = [](const char* letter, int times) {
        std::string name;
        for (int i = 0; i < times; ++i) name += letter;
        return name;
    };
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {repeated("\u00E9", 200), true},  // 400 bytes of UTF-8
        {repeated("\u00E9", 255), true},
        {repeated("\u00E9", 256), false},
        {repeated("\u20AC", 255), true},  // 765 bytes
        {repeated("\xE9", 255), true},    // the Windows code page: one byte a letter
        {repeated("a", 256), false},
        {repeated("\U0001F600", 128), false},  // two UTF-16 units each, as Windows counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        RegKey key = 0;
        EXPECT_EQ(RegCreate(box_.root(), box_.Path(c.name).c_str(), &key), c.accepted);
        if (c.accepted) RegClose(key);
    }
}

TEST_F(RegistryStoreTest, AHandleToADeletedKeyFailsEvenWhenALaterKeyTakesItsRow) {
    const RegKey stale = Create("Old");
    ASSERT_TRUE(RegSet(stale, "Kept", kRegSz, "x", 2));
    // Another process deletes the key and makes a new one, which takes the freed row.
    ASSERT_EQ(InChild([&] {
                  RegKey fresh = 0;
                  return RegDeleteTree(kHkeyCurrentUser, box_.Path("Old").c_str()) &&
                                 RegCreate(kHkeyCurrentUser, box_.Path("Unrelated").c_str(), &fresh)
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_FALSE(RegSet(stale, "Stray", kRegSz, "y", 2));
    std::uint32_t size = 0;
    EXPECT_FALSE(RegQuery(stale, "Kept", nullptr, nullptr, &size));
    char name[16];
    std::uint32_t nameSize = sizeof name;
    EXPECT_FALSE(RegEnumValue(stale, 0, name, &nameSize, nullptr, nullptr, nullptr));
    RegKey sub = 0;
    EXPECT_FALSE(RegCreate(stale, "Child", &sub));
    RegClose(stale);
    RegKey unrelated = 0;
    ASSERT_TRUE(RegOpen(box_.root(), box_.Path("Unrelated").c_str(), RegAccess::Read, &unrelated));
    nameSize = sizeof name;
    EXPECT_FALSE(RegEnumValue(unrelated, 0, name, &nameSize, nullptr, nullptr, nullptr))
        << "a value went into the unrelated key: " << name;
    RegClose(unrelated);
}

TEST_F(RegistryStoreTest, AStoreOfTheEarlierFormIsTakenOverWithItsKeys) {
    // The store as the kit's first Linux release made it: keys without a creation stamp.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(box_.storePath().c_str(), &db), SQLITE_OK);
    const std::string schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY,"
        " parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
        " name TEXT NOT NULL COLLATE NOCASE);"
        "CREATE UNIQUE INDEX reg_keys_name ON reg_keys(parent, name);"
        "CREATE TABLE reg_values(id INTEGER PRIMARY KEY,"
        " key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
        " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX reg_values_name ON reg_values(key, name);"
        "INSERT INTO reg_keys(id, parent, name) VALUES (1, NULL, 'HKEY_CLASSES_ROOT'),"
        " (2, NULL, 'HKEY_CURRENT_USER'), (3, NULL, 'HKEY_LOCAL_MACHINE'),"
        " (4, NULL, 'HKEY_USERS'), (5, NULL, 'HKEY_CURRENT_CONFIG'),"
        " (6, 3, 'Software'), (7, 6, 'Taliq');"
        "INSERT INTO reg_values(key, name, type, data) VALUES (7, 'TelnetTrace', 1, X'3100');";
    ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    RegKey key = 0;
    ASSERT_TRUE(RegOpen(kHkeyLocalMachine, "SOFTWARE\\taliq", RegAccess::All, &key));
    char value[8] = {};
    std::uint32_t size = sizeof value;
    EXPECT_TRUE(RegQuery(key, "telnettrace", nullptr, value, &size));
    EXPECT_STREQ(value, "1");
    EXPECT_TRUE(RegSet(key, "TelnetTrace", kRegSz, "0", 2));
    // Its keys now carry stamps: a handle to one that goes is refused.
    ASSERT_TRUE(RegDeleteTree(kHkeyLocalMachine, "Software\\Taliq"));
    EXPECT_FALSE(RegSet(key, "TelnetTrace", kRegSz, "1", 2));
    RegClose(key);
}

// A store of the earlier form, which matched names in ASCII case only: "CAFÉ" and "café" were two
// keys, and "Wert-Ä" and "wert-ä" two values.
TEST_F(RegistryStoreTest, NamesThatNowFoldTogetherStayReachableEachByItsOwnSpelling) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(box_.storePath().c_str(), &db), SQLITE_OK);
    const std::string schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY,"
        " parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
        " name TEXT NOT NULL COLLATE NOCASE, made INTEGER);"
        "CREATE UNIQUE INDEX reg_keys_name ON reg_keys(parent, name);"
        "CREATE TABLE reg_values(id INTEGER PRIMARY KEY,"
        " key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
        " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX reg_values_name ON reg_values(key, name);"
        "INSERT INTO reg_keys(id, parent, name, made) VALUES (1, NULL, 'HKEY_CLASSES_ROOT', 0),"
        " (2, NULL, 'HKEY_CURRENT_USER', 0), (3, NULL, 'HKEY_LOCAL_MACHINE', 0),"
        " (4, NULL, 'HKEY_USERS', 0), (5, NULL, 'HKEY_CURRENT_CONFIG', 0),"
        " (6, 3, 'Software', 11), (7, 6, 'CAFÉ', 12), (8, 6, 'café', 13);"
        "INSERT INTO reg_values(key, name, type, data) VALUES"
        " (7, 'V', 1, X'550000'), (8, 'V', 1, X'6C0000'),"
        " (7, 'Wert-Ä', 1, X'4100'), (7, 'wert-ä', 1, X'6100');";
    ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    auto read = [](const char* key, const char* value) {
        RegKey k = 0;
        if (!RegOpen(kHkeyLocalMachine, key, RegAccess::Read, &k)) return std::string("no key");
        char data[8] = {};
        std::uint32_t size = sizeof data;
        const bool found = RegQuery(k, value, nullptr, data, &size);
        RegClose(k);
        return found ? std::string(data) : std::string("no value");
    };
    // Each key and value is reached by its own spelling.
    EXPECT_EQ(read("Software\\CAFÉ", "V"), "U");
    EXPECT_EQ(read("Software\\café", "V"), "l");
    EXPECT_EQ(read("Software\\CAFÉ", "Wert-Ä"), "A");
    EXPECT_EQ(read("Software\\CAFÉ", "wert-ä"), "a");
    // Other spellings: the one the earlier store matched (ASCII case), else the older row.
    EXPECT_EQ(read("Software\\cafÉ", "V"), "U");
    EXPECT_EQ(read("Software\\CAFé", "V"), "l");
    EXPECT_EQ(read("Software\\CAFÉ", "WERT-Ä"), "A");

    // One write changes one value.
    RegKey k = 0;
    ASSERT_TRUE(RegOpen(kHkeyLocalMachine, "Software\\CAFÉ", RegAccess::All, &k));
    ASSERT_TRUE(RegSet(k, "wert-ä", kRegSz, "b", 2));
    EXPECT_EQ(read("Software\\CAFÉ", "wert-ä"), "b");
    EXPECT_EQ(read("Software\\CAFÉ", "Wert-Ä"), "A");
    // One delete removes one value; both were listed before, one is now.
    char name[32];
    std::uint32_t nameSize = sizeof name;
    EXPECT_TRUE(RegEnumValue(k, 2, name, &nameSize, nullptr, nullptr, nullptr));
    ASSERT_TRUE(RegDeleteValue(k, "Wert-Ä"));
    EXPECT_EQ(read("Software\\CAFÉ", "wert-ä"), "b");
    nameSize = sizeof name;
    EXPECT_FALSE(RegEnumValue(k, 2, name, &nameSize, nullptr, nullptr, nullptr));
    RegClose(k);
    // Deleting one key leaves the other with its values.
    ASSERT_TRUE(RegDeleteTree(kHkeyLocalMachine, "Software\\café"));
    EXPECT_EQ(read("Software\\CAFÉ", "V"), "U");
    EXPECT_EQ(read("Software\\café", "V"), "U");  // the name now reaches the remaining key
    ASSERT_TRUE(RegDeleteTree(kHkeyLocalMachine, "Software\\CAFÉ"));
    EXPECT_EQ(read("Software\\café", "V"), "no key");
}

// Another process holds the store's write lock for `holdMs`; it tells through the pipe when it
// has the lock. The store must have been made before (its tables exist).
pid_t HoldWriteLock(const std::string& storePath, int holdMs, int* ready) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child != 0) {
        close(fds[1]);
        *ready = fds[0];
        return child;
    }
    close(fds[0]);
    sqlite3* db = nullptr;
    if (sqlite3_open(storePath.c_str(), &db) != SQLITE_OK) _exit(2);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
    const char go = 1;
    if (write(fds[1], &go, 1) != 1) _exit(4);
    usleep(static_cast<useconds_t>(holdMs) * 1000);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    _exit(0);
}

class RegistryWaitsTest : public RegistryStoreTest {
  protected:
    void TearDown() override { SetRegistryWaits(RegistryWaits{}); }

    // Writes once while another process holds the lock for `holdMs`; how long the write took.
    bool WriteWhileLocked(int holdMs, std::chrono::milliseconds* took) {
        const RegKey key = Create("Waits");
        int ready = -1;
        const pid_t child = HoldWriteLock(box_.storePath(), holdMs, &ready);
        EXPECT_GT(child, 0);
        char go = 0;
        EXPECT_EQ(read(ready, &go, 1), 1);
        close(ready);
        const auto start = std::chrono::steady_clock::now();
        const bool written = RegSet(key, "V", kRegSz, "x", 2);
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        RegClose(key);
        return written;
    }
};

TEST_F(RegistryWaitsTest, TheDefaultWaitOutlastsAnotherWriter) {
    EXPECT_EQ(RegistryWaits{}.busyMs, 10000);
    std::chrono::milliseconds took{};
    EXPECT_TRUE(WriteWhileLocked(1000, &took));
    EXPECT_GE(took.count(), 500);  // it did wait for the other writer
}

TEST_F(RegistryWaitsTest, AShortWaitGivesUp) {
    RegistryWaits waits;
    waits.busyMs = 50;
    SetRegistryWaits(waits);
    std::chrono::milliseconds took{};
    EXPECT_FALSE(WriteWhileLocked(1000, &took));
}

}  // namespace
