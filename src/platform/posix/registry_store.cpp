// The Linux registry's store: the SQLite file, its form, and opening it for writing or reading.
#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix/registry_names.h"
#include "platform/posix/xdg_dirs.h"
#include "platform/registry.h"

namespace platform {
namespace registry_store {
namespace {

// Keys form a tree of rows; the predefined roots are rows 1 to 5 whose parent is null. Names
// are matched through winfold(), which upper-cases every letter as Windows does ("CAFÉ" and
// "café" are one name), so the unique indexes (ASCII-only NOCASE, from the store's first
// form) are only a second guard; each lookup and insert runs in one write transaction. Windows
// lists sub keys sorted by their upper-cased names and values in the order they were made; the
// value's row id gives that order, and a value replaced in place keeps its row. A key's `made`
// stamp tells a key from a later one that took its row id after it was deleted.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " made INTEGER);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_name ON reg_keys(parent, name);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_values_name ON reg_values(key, name);";
// The predefined roots, once the keys' table has its present form.
const char* const kRoots =
    "INSERT OR IGNORE INTO reg_keys(id, parent, name, made) VALUES"
    " (1, NULL, 'HKEY_CLASSES_ROOT', 0), (2, NULL, 'HKEY_CURRENT_USER', 0),"
    " (3, NULL, 'HKEY_LOCAL_MACHINE', 0), (4, NULL, 'HKEY_USERS', 0),"
    " (5, NULL, 'HKEY_CURRENT_CONFIG', 0);";

// Busy writers of other processes are waited for this long before a call gives up.
std::atomic<int> g_busyMs{RegistryWaits{}.busyMs};

}  // namespace

void SetBusyMs(int ms) {
    g_busyMs.store(ms);
}

int BusyMs() {
    return g_busyMs.load();
}

// Empty when there is none: no variable and no home folder.
std::string StorePath() {
    const char* env = std::getenv("TELLURA_REGISTRY");
    if (env != nullptr && env[0] != '\0') return env;
    std::string dir;
    if (!xdg::KitFolder(xdg::Folder::State, &dir)) return std::string();
    return dir + "/registry.db";
}

bool Store::Open(const std::string& path) {
    if (path.empty()) return false;  // never SQLite's nameless temporary store
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash != 0) xdg::MakeUserFolders(path.substr(0, slash));
    sqlite3* db = nullptr;
    // Where writing is not possible (another user's store, a read-only file or folder) the
    // store is opened for reading: reads answer, writes fail.
    const bool opened = OpenConnection(path, false, &db);
    const Readiness ready = opened ? Prepare(db) : Readiness::NotWritable;
    if (ready == Readiness::Failed) {
        sqlite3_close_v2(db);
        return false;  // busy beyond the wait: the next call tries again
    }
    if (ready == Readiness::NotWritable) {
        sqlite3_close_v2(db);
        db = nullptr;
        if (!OpenConnection(path, true, &db) || !CheckReadable(db)) {
            sqlite3_close_v2(db);
            db = nullptr;
            // A WAL store whose writers have all ended has no journal files, and a reader
            // that may not create them cannot open it the usual way: with no journal there is
            // nothing but the main file to read, so a copy of it is read, one that no writer
            // touched while it was taken.
            if (!OpenSnapshot(path, &db)) return false;
        }
    }
    stamped_ = HasColumn(db, "reg_keys", "made");
    readOnly_ = ready != Readiness::Ready;
    db_ = db;
    path_ = path;
    pid_ = ::getpid();
    return true;
}

namespace {

// What tells that a file was written: its identity, size and change stamps.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileState& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileState StateOf(const std::string& path) {
    FileState state;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = info.st_mtim;
    state.changed = info.st_ctim;
    return state;
}

std::atomic<void (*)()> g_snapshotPause{nullptr};

// The whole file, read through one descriptor; false when it cannot be read. The test pause
// comes halfway through the `expected` bytes.
bool ReadWhole(const std::string& path, std::size_t expected, std::string* bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes->clear();
    char page[4096];
    bool paused = false;
    for (;;) {
        const ssize_t n = ::read(fd, page, sizeof page);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->append(page, static_cast<std::size_t>(n));
        void (*pause)() = g_snapshotPause.load();
        if (!paused && pause != nullptr && bytes->size() >= expected / 2) {
            paused = true;
            pause();
        }
    }
    ::close(fd);
    return true;
}

}  // namespace

void SetSnapshotPause(void (*pause)()) {
    g_snapshotPause.store(pause);
}

// SQLite's immutable mode would read the live file without locks: a writer that began and
// checkpointed meanwhile would leave the reader with pages of two states (torn pages). A copy
// counts only when the file did not change while it was read and no journal appeared (a writer
// that came in); else it is taken again, a few times, and then the call fails as a busy store's
// does. The copy is read from memory, so what writers do afterwards cannot reach it.
bool Store::OpenSnapshot(const std::string& path, sqlite3** out) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const FileState before = StateOf(path);
        if (!before.exists || StateOf(path + "-wal").exists) continue;
        std::string bytes;
        if (!ReadWhole(path, static_cast<std::size_t>(before.size), &bytes)) return false;
        if (!(StateOf(path) == before) || StateOf(path + "-wal").exists ||
            bytes.size() != static_cast<std::size_t>(before.size) || bytes.empty()) {
            continue;
        }
        sqlite3* db = nullptr;
        if (!OpenConnection(":memory:", false, &db)) {
            sqlite3_close_v2(db);
            return false;
        }
        unsigned char* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
        if (copy == nullptr) {
            sqlite3_close_v2(db);
            return false;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
        // The file's header says WAL (read and write versions 2), which a store in memory
        // cannot open; with no journal left the file is complete, so it reads as a store of
        // the rollback kind (versions 1).
        if (bytes.size() >= 20 && copy[18] == 2 && copy[19] == 2) {
            copy[18] = 1;
            copy[19] = 1;
        }
        // The copy is read-only and SQLite frees it with the connection.
        if (sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                                static_cast<sqlite3_int64>(bytes.size()),
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
                SQLITE_OK ||
            !CheckReadable(db)) {
            sqlite3_close_v2(db);
            return false;
        }
        *out = db;
        return true;
    }
    return false;
}

bool Store::OpenConnection(const std::string& path, bool readOnly, sqlite3** out) {
    const int flags =
        SQLITE_OPEN_FULLMUTEX |
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), out, flags, nullptr) != SQLITE_OK) return false;
    busyMs_ = BusyMs();
    sqlite3_busy_timeout(*out, busyMs_);
    sqlite3_create_collation(*out, "WINCASE", SQLITE_UTF8, nullptr,
                             registry_names::CompareUpperCased);
    sqlite3_create_function(*out, "winfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            registry_names::FoldFunction, nullptr, nullptr);
    // FULL makes a commit durable before the call returns.
    return sqlite3_exec(*out, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
}

// Makes a writable store ready: WAL, so readers and one writer of different processes work
// at once, then the tables. Any number of processes may do this at the same moment.
Store::Readiness Store::Prepare(sqlite3* db) {
    if (sqlite3_db_readonly(db, "main") != 0) return Readiness::NotWritable;
    // Switching the journal mode takes the lock without the busy wait: try again until
    // the wait is used up. Once the file is in WAL mode, nobody needs to switch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs_);
    for (;;) {
        std::string mode;
        const int rc = sqlite3_exec(
            db, "PRAGMA journal_mode=WAL",
            [](void* out, int, char** values, char**) {
                if (values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
                return 0;
            },
            &mode, nullptr);
        if (rc == SQLITE_OK && mode == "wal") break;
        const int code = rc & 0xFF;
        if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM ||
            code == SQLITE_AUTH) {
            return Readiness::NotWritable;  // no room for the journal files, say
        }
        if ((rc != SQLITE_OK && code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() >= deadline) {
            return Readiness::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Transaction tx(db);
    if (!tx.ok()) {
        const int code = sqlite3_errcode(db) & 0xFF;
        return code == SQLITE_READONLY || code == SQLITE_CANTOPEN ? Readiness::NotWritable
                                                                  : Readiness::Failed;
    }
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Readiness::Failed;
    }
    // A store from before keys carried a creation stamp gets one for every key.
    if (!HasColumn(db, "reg_keys", "made") &&
        sqlite3_exec(db,
                     "ALTER TABLE reg_keys ADD COLUMN made INTEGER;"
                     "UPDATE reg_keys SET made = CASE WHEN parent IS NULL THEN 0 "
                     "ELSE random() END;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Readiness::Failed;
    }
    if (sqlite3_exec(db, kRoots, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Readiness::Failed;
    }
    return tx.Commit() ? Readiness::Ready : Readiness::Failed;
}

bool Store::CheckReadable(sqlite3* db) {
    return sqlite3_exec(db, "SELECT count(*) FROM reg_keys", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

bool Store::HasColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table +
                            "') WHERE name = '" + column + "'";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace registry_store
}  // namespace platform
