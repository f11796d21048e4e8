// The registry on Linux: one SQLite database file holding every root key, with Windows semantics.
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

// Keys form a tree of rows; the predefined roots are rows 1 to 5 whose parent is null. Names
// are compared without regard to ASCII case, as Windows does. Windows lists sub keys sorted
// by their upper-cased names and values in the order they were made; the value's row id
// gives that order, and a value replaced in place keeps its row, so its place stays.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_name ON reg_keys(parent, name);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_values_name ON reg_values(key, name);"
    "INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES"
    " (1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'),"
    " (3, NULL, 'HKEY_LOCAL_MACHINE'), (4, NULL, 'HKEY_USERS'),"
    " (5, NULL, 'HKEY_CURRENT_CONFIG');";

// Busy writers of other processes are waited for this long before a call gives up.
constexpr int kBusyTimeoutMs = 10000;

// An open key: its row and the access it was opened with.
struct OpenKey {
    sqlite3_int64 id;
    RegAccess access;
};

std::atomic<int> g_openKeys{0};

// Windows orders sub keys by upper-cased name: '_' then sorts after the letters, which
// SQLite's NOCASE (lower-casing) would put before them.
int CompareUpperCased(void*, int leftSize, const void* left, int rightSize, const void* right) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    for (int i = 0; i < leftSize && i < rightSize; ++i) {
        const int ca = (a[i] >= 'a' && a[i] <= 'z') ? a[i] - 32 : a[i];
        const int cb = (b[i] >= 'a' && b[i] <= 'z') ? b[i] - 32 : b[i];
        if (ca != cb) return ca - cb;
    }
    return leftSize - rightSize;
}

bool IsPredefined(RegKey key) {
    return key >= kHkeyClassesRoot && key <= kHkeyCurrentConfig;
}

sqlite3_int64 PredefinedRow(RegKey key) {
    switch (key) {
        case kHkeyClassesRoot:
            return 1;
        case kHkeyCurrentUser:
            return 2;
        case kHkeyLocalMachine:
            return 3;
        case kHkeyUsers:
            return 4;
        case kHkeyCurrentConfig:
            return 5;
        default:
            return 0;  // 0x80000004 (performance data) is not stored
    }
}

std::string HomeStateDir() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tellura";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/state/tellura";
}

std::string StorePath() {
    const char* env = std::getenv("TELLURA_REGISTRY");
    if (env != nullptr && env[0] != '\0') return env;
    return HomeStateDir() + "/registry.db";
}

void MakeParentDirs(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0700);  // existing folders are fine
    }
}

// One connection per process. It is reopened when the store's path changes (tests point each
// case at a file of its own) and in a child after fork, where SQLite forbids the parent's.
class Store {
  public:
    // Runs `work` with the connection locked; false when the store cannot be opened.
    template <typename Work>
    bool With(Work&& work) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string path = StorePath();
        if (db_ == nullptr || path != path_ || pid_ != ::getpid()) {
            if (db_ != nullptr && pid_ == ::getpid()) sqlite3_close_v2(db_);
            db_ = nullptr;
            if (!Open(path)) return false;
        }
        return work(db_);
    }

  private:
    bool Open(const std::string& path) {
        MakeParentDirs(path);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return false;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        sqlite3_create_collation(db, "WINCASE", SQLITE_UTF8, nullptr, CompareUpperCased);
        // WAL lets readers and one writer of different processes work at once; FULL makes a
        // commit durable before the call returns.
        const char* setup =
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
        if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return false;
        }
        db_ = db;
        path_ = path;
        pid_ = ::getpid();
        return true;
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string path_;
    pid_t pid_ = 0;
};

Store& TheStore() {
    static Store* store = new Store;  // never destroyed: keys may be used during exit
    return *store;
}

// A prepared statement that finalizes itself.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    void Bind(int at, sqlite3_int64 v) { sqlite3_bind_int64(stmt_, at, v); }
    void Bind(int at, const std::string& text) {
        sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int at, const void* data, std::uint32_t size) {
        static const char kEmpty = 0;
        sqlite3_bind_blob(stmt_, at, size != 0 ? data : &kEmpty, static_cast<int>(size),
                          SQLITE_TRANSIENT);
    }
    int Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    sqlite3_int64 Int(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) {
        const void* p = sqlite3_column_blob(stmt_, col);
        const int n = sqlite3_column_bytes(stmt_, col);
        return p != nullptr ? std::string(static_cast<const char*>(p), n) : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock at once, so two writers never deadlock on an upgrade.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) {
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool ok() const { return ok_; }
    bool Commit() {
        done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return done_;
    }

  private:
    sqlite3* db_;
    bool ok_ = false;
    bool done_ = false;
};

// The row of `key`, and whether its access allows `need`.
bool Resolve(RegKey key, sqlite3_int64* row, RegAccess* access) {
    if (IsPredefined(key)) {
        *row = PredefinedRow(key);
        *access = RegAccess::All;
        return *row != 0;
    }
    if (key == 0) return false;
    const OpenKey* open = reinterpret_cast<const OpenKey*>(key);
    *row = open->id;
    *access = open->access;
    return true;
}

bool MayRead(RegAccess a) {
    return a != RegAccess::Write;
}
bool MayWrite(RegAccess a) {
    return a == RegAccess::Write || a == RegAccess::All;
}
bool MayEnumKeys(RegAccess a) {
    return a == RegAccess::Read || a == RegAccess::All;
}

// Splits a path at backslashes; empty parts (doubled or leading separators) are skipped, as
// the Windows calls skip them.
std::vector<std::string> SplitPath(const char* subKey) {
    std::vector<std::string> parts;
    if (subKey == nullptr) return parts;
    std::string part;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// Follows `parts` from `row`; 0 when a part is missing.
sqlite3_int64 FindPath(sqlite3* db, sqlite3_int64 row, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        Statement s(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2");
        s.Bind(1, row);
        s.Bind(2, part);
        if (s.Step() != SQLITE_ROW) return 0;
        row = s.Int(0);
    }
    return row;
}

// Key names hold no backslash and Windows limits them to 255 characters.
bool ValidName(const std::string& name) {
    return name.size() <= 255;
}

RegKey NewHandle(sqlite3_int64 row, RegAccess access) {
    ++g_openKeys;
    return reinterpret_cast<RegKey>(new OpenKey{row, access});
}

std::string ValueName(const char* name) {
    return name != nullptr ? name : "";
}

}  // namespace

bool RegOpen(RegKey root, const char* subKey, RegAccess access, RegKey* out) {
    sqlite3_int64 rootRow = 0;
    RegAccess rootAccess;
    if (out == nullptr || !Resolve(root, &rootRow, &rootAccess)) return false;
    const std::vector<std::string> parts = SplitPath(subKey);
    sqlite3_int64 row = 0;
    const bool found = TheStore().With([&](sqlite3* db) {
        row = FindPath(db, rootRow, parts);
        return row != 0;
    });
    if (!found) return false;
    *out = NewHandle(row, access);
    return true;
}

bool RegCreate(RegKey root, const char* subKey, RegKey* out) {
    sqlite3_int64 rootRow = 0;
    RegAccess rootAccess;
    if (out == nullptr || !Resolve(root, &rootRow, &rootAccess)) return false;
    const std::vector<std::string> parts = SplitPath(subKey);
    for (const std::string& part : parts) {
        if (!ValidName(part)) return false;
    }
    sqlite3_int64 row = rootRow;
    const bool made = TheStore().With([&](sqlite3* db) {
        Transaction tx(db);
        if (!tx.ok()) return false;
        for (const std::string& part : parts) {
            Statement find(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2");
            find.Bind(1, row);
            find.Bind(2, part);
            if (find.Step() == SQLITE_ROW) {
                row = find.Int(0);
                continue;
            }
            Statement add(db, "INSERT INTO reg_keys(parent, name) VALUES(?1, ?2)");
            add.Bind(1, row);
            add.Bind(2, part);
            if (add.Step() != SQLITE_DONE) return false;
            row = sqlite3_last_insert_rowid(db);
        }
        return tx.Commit();
    });
    if (!made) return false;
    *out = NewHandle(row, RegAccess::All);
    return true;
}

void RegClose(RegKey key) {
    if (key == 0 || IsPredefined(key)) return;
    --g_openKeys;
    delete reinterpret_cast<OpenKey*>(key);
}

bool RegQuery(RegKey key, const char* valueName, std::uint32_t* type, void* data,
              std::uint32_t* size) {
    sqlite3_int64 row = 0;
    RegAccess access;
    if (!Resolve(key, &row, &access) || !MayRead(access)) return false;
    if (data != nullptr && size == nullptr) return false;
    const std::string name = ValueName(valueName);
    return TheStore().With([&](sqlite3* db) {
        // The key itself must still be there: a deleted key's handle answers nothing.
        Statement s(db, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2");
        s.Bind(1, row);
        s.Bind(2, name);
        if (s.Step() != SQLITE_ROW) return false;
        const std::string bytes = s.Text(1);
        const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
        if (type != nullptr) *type = static_cast<std::uint32_t>(s.Int(0));
        if (data == nullptr) {
            if (size != nullptr) *size = length;
            return true;
        }
        const bool fits = length <= *size;
        if (fits && length != 0) std::memcpy(data, bytes.data(), length);
        *size = length;
        return fits;
    });
}

bool RegSet(RegKey key, const char* valueName, std::uint32_t type, const void* data,
            std::uint32_t size) {
    sqlite3_int64 row = 0;
    RegAccess access;
    if (!Resolve(key, &row, &access) || !MayWrite(access)) return false;
    if (data == nullptr && size != 0) return false;
    const std::string name = ValueName(valueName);
    return TheStore().With([&](sqlite3* db) {
        Transaction tx(db);
        if (!tx.ok()) return false;
        Statement alive(db, "SELECT 1 FROM reg_keys WHERE id = ?1");
        alive.Bind(1, row);
        if (alive.Step() != SQLITE_ROW) return false;
        // Replacing keeps the value's row, hence its place in the enumeration.
        Statement s(db,
                    "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                    "data = excluded.data");
        s.Bind(1, row);
        s.Bind(2, name);
        s.Bind(3, static_cast<sqlite3_int64>(type));
        s.BindBlob(4, data, size);
        if (s.Step() != SQLITE_DONE) return false;
        return tx.Commit();
    });
}

bool RegDeleteValue(RegKey key, const char* valueName) {
    sqlite3_int64 row = 0;
    RegAccess access;
    if (!Resolve(key, &row, &access) || !MayWrite(access)) return false;
    const std::string name = ValueName(valueName);
    return TheStore().With([&](sqlite3* db) {
        Statement s(db, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
        s.Bind(1, row);
        s.Bind(2, name);
        return s.Step() == SQLITE_DONE && sqlite3_changes(db) == 1;
    });
}

bool RegDeleteTree(RegKey root, const char* subKey) {
    sqlite3_int64 rootRow = 0;
    RegAccess access;
    if (!Resolve(root, &rootRow, &access)) return false;
    const std::vector<std::string> parts = SplitPath(subKey);
    if (parts.empty()) return false;  // the roots themselves stay
    return TheStore().With([&](sqlite3* db) {
        Transaction tx(db);
        if (!tx.ok()) return false;
        const sqlite3_int64 row = FindPath(db, rootRow, parts);
        if (row == 0) return false;
        Statement s(db, "DELETE FROM reg_keys WHERE id = ?1");  // the cascade takes the rest
        s.Bind(1, row);
        if (s.Step() != SQLITE_DONE) return false;
        return tx.Commit();
    });
}

bool RegEnumKey(RegKey key, std::uint32_t index, char* name, std::uint32_t nameSize) {
    sqlite3_int64 row = 0;
    RegAccess access;
    if (!Resolve(key, &row, &access) || !MayEnumKeys(access) || name == nullptr) return false;
    return TheStore().With([&](sqlite3* db) {
        Statement s(db,
                    "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name COLLATE WINCASE "
                    "LIMIT 1 OFFSET ?2");
        s.Bind(1, row);
        s.Bind(2, static_cast<sqlite3_int64>(index));
        if (s.Step() != SQLITE_ROW) return false;
        const std::string found = s.Text(0);
        if (found.size() + 1 > nameSize) return false;
        std::memcpy(name, found.c_str(), found.size() + 1);
        return true;
    });
}

bool RegEnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                  std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    sqlite3_int64 row = 0;
    RegAccess access;
    if (!Resolve(key, &row, &access) || !MayRead(access)) return false;
    if (name == nullptr || nameSize == nullptr) return false;
    return TheStore().With([&](sqlite3* db) {
        Statement s(db,
                    "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY id "
                    "LIMIT 1 OFFSET ?2");
        s.Bind(1, row);
        s.Bind(2, static_cast<sqlite3_int64>(index));
        if (s.Step() != SQLITE_ROW) return false;
        const std::string found = s.Text(0);
        const std::string bytes = s.Text(2);
        if (found.size() + 1 > *nameSize) return false;
        std::memcpy(name, found.c_str(), found.size() + 1);
        *nameSize = static_cast<std::uint32_t>(found.size());
        if (type != nullptr) *type = static_cast<std::uint32_t>(s.Int(1));
        if (dataSize != nullptr) {
            const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
            const bool fits = data == nullptr || length <= *dataSize;
            if (data != nullptr && fits && length != 0) std::memcpy(data, bytes.data(), length);
            *dataSize = length;
            if (!fits) return false;
        }
        return true;
    });
}

int RegOpenKeyCount() {
    return g_openKeys.load();
}

}  // namespace platform
