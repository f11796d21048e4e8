// The registry on Linux: one SQLite database file holding every root key, with Windows semantics.
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <locale.h>
#include <clocale>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/xdg_dirs.h"

namespace platform {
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

// An open key: its row, the row's creation stamp and the access it was opened with.
struct OpenKey {
    sqlite3_int64 id;
    sqlite3_int64 made;
    RegAccess access;
};

std::atomic<int> g_openKeys{0};

// CP1252's letters and signs at 0x80..0x9F; the rest of its upper half is Latin-1.
const char32_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The name's characters: UTF-8 where the bytes are valid UTF-8 (what a Linux user types),
// else the Windows code page the kit's 8-bit texts come in.
std::u32string Characters(const unsigned char* text, int size) {
    std::u32string out;
    bool utf8 = true;
    for (int i = 0; i < size;) {
        const unsigned char c = text[i];
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        if (extra < 0 || i + extra >= size) {
            utf8 = false;
            break;
        }
        char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra && utf8; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) utf8 = false;
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no UTF-8 either.
        if (!utf8 || (extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            utf8 = false;
            break;
        }
        out.push_back(code);
        i += extra + 1;
    }
    if (utf8) return out;
    out.clear();
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

char32_t UpperCase(char32_t c) {
    // The C.UTF-8 locale carries Unicode's simple case mapping, as Windows' upcase table does.
    static const locale_t kUnicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (kUnicode != nullptr)
        return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), kUnicode));
    // Without that locale: Latin-1's letters at least.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    return c;
}

void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The name as Windows compares it: every letter upper-cased, as UTF-8.
std::string FoldName(const void* text, int size) {
    std::string folded;
    for (char32_t c : Characters(static_cast<const unsigned char*>(text), size)) {
        AppendUtf8(&folded, UpperCase(c));
    }
    return folded;
}

void FoldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const void* text = sqlite3_value_blob(arguments[0]);
    const int size = sqlite3_value_bytes(arguments[0]);
    const std::string folded = FoldName(text != nullptr ? text : "", size);
    sqlite3_result_blob(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Windows orders sub keys by upper-cased name: '_' then sorts after the letters, which
// SQLite's NOCASE (lower-casing) would put before them.
int CompareUpperCased(void*, int leftSize, const void* left, int rightSize, const void* right) {
    const std::string a = FoldName(left, leftSize);
    const std::string b = FoldName(right, rightSize);
    return a.compare(b);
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

// Empty when there is none: no variable and no home folder.
std::string StorePath() {
    const char* env = std::getenv("TELLURA_REGISTRY");
    if (env != nullptr && env[0] != '\0') return env;
    std::string dir;
    if (!xdg::KitFolder(xdg::Folder::State, &dir)) return std::string();
    return dir + "/registry.db";
}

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

// One connection per loaded copy of this code. It is reopened when the store's path changes
// (tests point each case at a file of its own) and in a child after fork, where SQLite forbids
// the parent's. It is closed when the library that holds this code is unloaded (or at exit):
// the connection's descriptors and its collation callback must not outlive the code.
class Store {
  public:
    Store() = default;
    ~Store() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (db_ != nullptr && pid_ == ::getpid()) sqlite3_close_v2(db_);
        db_ = nullptr;
        closed_ = true;
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs `work` with the connection locked; false when the store cannot be opened.
    template <typename Work>
    bool With(Work&& work) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;  // a call from another object's destructor at exit
        const std::string path = StorePath();
        if (db_ != nullptr && busyMs_ != g_busyMs.load()) {
            busyMs_ = g_busyMs.load();
            sqlite3_busy_timeout(db_, busyMs_);
        }
        if (db_ == nullptr || path != path_ || pid_ != ::getpid()) {
            if (db_ != nullptr && pid_ == ::getpid()) sqlite3_close_v2(db_);
            db_ = nullptr;
            if (!Open(path)) return false;
        }
        const bool done = work(db_);
        if (readOnly_) {
            // A store opened for reading is opened afresh for every call: it sees what its
            // owner wrote since, and becomes writable as soon as it may be written.
            sqlite3_close_v2(db_);
            db_ = nullptr;
        }
        return done;
    }

    // Whether keys carry their creation stamp (a store made read-only before they did not).
    bool Stamped() const { return stamped_; }

  private:
    bool Open(const std::string& path) {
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
                // that may not create them cannot open it the usual way: with no journal
                // there is nothing but the main file to read, so it is read as it stands.
                struct stat journal;
                if (::stat((path + "-wal").c_str(), &journal) == 0 ||
                    !OpenConnection(ImmutableUri(path), true, &db) || !CheckReadable(db)) {
                    sqlite3_close_v2(db);
                    return false;
                }
            }
        }
        stamped_ = HasColumn(db, "reg_keys", "made");
        readOnly_ = ready != Readiness::Ready;
        db_ = db;
        path_ = path;
        pid_ = ::getpid();
        return true;
    }

    static std::string ImmutableUri(const std::string& path) {
        std::string uri = "file:";
        for (char c : path) {
            if (c == '%' || c == '?' || c == '#') {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
                uri += escaped;
            } else {
                uri += c;
            }
        }
        return uri + "?immutable=1";
    }

    bool OpenConnection(const std::string& path, bool readOnly, sqlite3** out) {
        const bool uri = path.compare(0, 5, "file:") == 0 && readOnly;
        const int flags =
            SQLITE_OPEN_FULLMUTEX | (uri ? SQLITE_OPEN_URI : 0) |
            (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (sqlite3_open_v2(path.c_str(), out, flags, nullptr) != SQLITE_OK) return false;
        busyMs_ = g_busyMs.load();
        sqlite3_busy_timeout(*out, busyMs_);
        sqlite3_create_collation(*out, "WINCASE", SQLITE_UTF8, nullptr, CompareUpperCased);
        sqlite3_create_function(*out, "winfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                FoldFunction, nullptr, nullptr);
        // FULL makes a commit durable before the call returns.
        return sqlite3_exec(*out, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", nullptr,
                            nullptr, nullptr) == SQLITE_OK;
    }

    // Makes a writable store ready: WAL, so readers and one writer of different processes work
    // at once, then the tables. Any number of processes may do this at the same moment.
    enum class Readiness { Ready, NotWritable, Failed };
    Readiness Prepare(sqlite3* db) {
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

    static bool CheckReadable(sqlite3* db) {
        return sqlite3_exec(db, "SELECT count(*) FROM reg_keys", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
    }

    static bool HasColumn(sqlite3* db, const char* table, const char* column) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table +
                                "') WHERE name = '" + column + "'";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
        const bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        return found;
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string path_;
    pid_t pid_ = 0;
    int busyMs_ = 0;
    bool closed_ = false;
    bool stamped_ = false;
    bool readOnly_ = false;
};

Store& TheStore() {
    static Store store;
    return store;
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

// A key as the calls see it: its row, its creation stamp, and its access.
struct Handle {
    sqlite3_int64 row = 0;
    sqlite3_int64 made = 0;
    RegAccess access = RegAccess::All;
    bool predefined = false;
};

bool Resolve(RegKey key, Handle* handle) {
    if (IsPredefined(key)) {
        handle->row = PredefinedRow(key);
        handle->access = RegAccess::All;
        handle->predefined = true;
        return handle->row != 0;
    }
    if (key == 0) return false;
    const OpenKey* open = reinterpret_cast<const OpenKey*>(key);
    handle->row = open->id;
    handle->made = open->made;
    handle->access = open->access;
    return true;
}

// The key behind the handle still exists: not deleted, and its row not taken by a later key
// (Windows answers a deleted key's handle with an error, whatever was made since).
bool Alive(sqlite3* db, const Handle& handle) {
    if (handle.predefined) return true;
    Statement s(db, TheStore().Stamped()
                        ? "SELECT 1 FROM reg_keys WHERE id = ?1 AND IFNULL(made, 0) = ?2"
                        : "SELECT 1 FROM reg_keys WHERE id = ?1");
    s.Bind(1, handle.row);
    if (TheStore().Stamped()) s.Bind(2, handle.made);
    return s.Step() == SQLITE_ROW;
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

// The child of `row` named `name` (as Windows matches names): its row and stamp; false when
// there is none.
bool FindChild(sqlite3* db, sqlite3_int64 row, const std::string& name, sqlite3_int64* child,
               sqlite3_int64* made) {
    Statement s(db, TheStore().Stamped()
                        ? "SELECT id, IFNULL(made, 0) FROM reg_keys WHERE parent = ?1 AND "
                          "winfold(name) = winfold(?2) ORDER BY id LIMIT 1"
                        : "SELECT id, 0 FROM reg_keys WHERE parent = ?1 AND "
                          "winfold(name) = winfold(?2) ORDER BY id LIMIT 1");
    s.Bind(1, row);
    s.Bind(2, name);
    if (s.Step() != SQLITE_ROW) return false;
    *child = s.Int(0);
    *made = s.Int(1);
    return true;
}

// Follows `parts` from `row`; false when a part is missing.
bool FindPath(sqlite3* db, sqlite3_int64 row, const std::vector<std::string>& parts,
              sqlite3_int64* found, sqlite3_int64* made) {
    *found = row;
    *made = 0;
    for (const std::string& part : parts) {
        if (!FindChild(db, *found, part, found, made)) return false;
    }
    return true;
}

// Key names hold no backslash and Windows limits them to 255 characters.
bool ValidName(const std::string& name) {
    return name.size() <= 255;
}

RegKey NewHandle(sqlite3_int64 row, sqlite3_int64 made, RegAccess access) {
    ++g_openKeys;
    return reinterpret_cast<RegKey>(new OpenKey{row, made, access});
}

std::string ValueName(const char* name) {
    return name != nullptr ? name : "";
}

const char kValueByName[] = "key = ?1 AND winfold(name) = winfold(?2)";

}  // namespace

bool RegOpen(RegKey root, const char* subKey, RegAccess access, RegKey* out) {
    Handle parent;
    if (out == nullptr || !Resolve(root, &parent)) return false;
    const std::vector<std::string> parts = SplitPath(subKey);
    sqlite3_int64 row = 0;
    sqlite3_int64 made = 0;
    const bool found = TheStore().With([&](sqlite3* db) {
        if (!Alive(db, parent)) return false;
        if (parts.empty()) {
            row = parent.row;
            made = parent.made;
            return true;
        }
        return FindPath(db, parent.row, parts, &row, &made);
    });
    if (!found) return false;
    *out = NewHandle(row, made, access);
    return true;
}

bool RegCreate(RegKey root, const char* subKey, RegKey* out) {
    Handle parent;
    if (out == nullptr || !Resolve(root, &parent)) return false;
    const std::vector<std::string> parts = SplitPath(subKey);
    for (const std::string& part : parts) {
        if (!ValidName(part)) return false;
    }
    sqlite3_int64 row = parent.row;
    sqlite3_int64 made = parent.made;
    const bool done = TheStore().With([&](sqlite3* db) {
        // Looked up and made in one write transaction: two processes creating the same path
        // at once end with one key.
        Transaction tx(db);
        if (!tx.ok() || !Alive(db, parent)) return false;
        for (const std::string& part : parts) {
            if (FindChild(db, row, part, &row, &made)) continue;
            Statement add(db, "INSERT INTO reg_keys(parent, name, made) VALUES(?1, ?2, ?3)");
            sqlite3_int64 stamp = 0;
            sqlite3_randomness(sizeof stamp, &stamp);
            if (stamp == 0) stamp = 1;
            add.Bind(1, row);
            add.Bind(2, part);
            add.Bind(3, stamp);
            if (add.Step() != SQLITE_DONE) return false;
            row = sqlite3_last_insert_rowid(db);
            made = TheStore().Stamped() ? stamp : 0;
        }
        return tx.Commit();
    });
    if (!done) return false;
    *out = NewHandle(row, made, RegAccess::All);
    return true;
}

void RegClose(RegKey key) {
    if (key == 0 || IsPredefined(key)) return;
    --g_openKeys;
    delete reinterpret_cast<OpenKey*>(key);
}

bool RegQuery(RegKey key, const char* valueName, std::uint32_t* type, void* data,
              std::uint32_t* size) {
    Handle handle;
    if (!Resolve(key, &handle) || !MayRead(handle.access)) return false;
    if (data != nullptr && size == nullptr) return false;
    const std::string name = ValueName(valueName);
    return TheStore().With([&](sqlite3* db) {
        if (!Alive(db, handle)) return false;
        Statement s(db, (std::string("SELECT type, data FROM reg_values WHERE ") + kValueByName +
                         " ORDER BY id LIMIT 1")
                            .c_str());
        s.Bind(1, handle.row);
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
    Handle handle;
    if (!Resolve(key, &handle) || !MayWrite(handle.access)) return false;
    if (data == nullptr && size != 0) return false;
    const std::string name = ValueName(valueName);
    return TheStore().With([&](sqlite3* db) {
        Transaction tx(db);
        if (!tx.ok() || !Alive(db, handle)) return false;
        // Replacing keeps the value's row, hence its place in the enumeration.
        Statement update(
            db, (std::string("UPDATE reg_values SET type = ?3, data = ?4 WHERE ") + kValueByName)
                    .c_str());
        update.Bind(1, handle.row);
        update.Bind(2, name);
        update.Bind(3, static_cast<sqlite3_int64>(type));
        update.BindBlob(4, data, size);
        if (update.Step() != SQLITE_DONE) return false;
        if (sqlite3_changes(db) == 0) {
            Statement add(db,
                          "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4)");
            add.Bind(1, handle.row);
            add.Bind(2, name);
            add.Bind(3, static_cast<sqlite3_int64>(type));
            add.BindBlob(4, data, size);
            if (add.Step() != SQLITE_DONE) return false;
        }
        return tx.Commit();
    });
}

bool RegDeleteValue(RegKey key, const char* valueName) {
    Handle handle;
    if (!Resolve(key, &handle) || !MayWrite(handle.access)) return false;
    const std::string name = ValueName(valueName);
    return TheStore().With([&](sqlite3* db) {
        Transaction tx(db);
        if (!tx.ok() || !Alive(db, handle)) return false;
        Statement s(db, (std::string("DELETE FROM reg_values WHERE ") + kValueByName).c_str());
        s.Bind(1, handle.row);
        s.Bind(2, name);
        if (s.Step() != SQLITE_DONE || sqlite3_changes(db) == 0) return false;
        return tx.Commit();
    });
}

bool RegDeleteTree(RegKey root, const char* subKey) {
    Handle parent;
    if (!Resolve(root, &parent)) return false;
    const std::vector<std::string> parts = SplitPath(subKey);
    if (parts.empty()) return false;  // the roots themselves stay
    return TheStore().With([&](sqlite3* db) {
        Transaction tx(db);
        if (!tx.ok() || !Alive(db, parent)) return false;
        sqlite3_int64 row = 0;
        sqlite3_int64 made = 0;
        if (!FindPath(db, parent.row, parts, &row, &made)) return false;
        Statement s(db, "DELETE FROM reg_keys WHERE id = ?1");  // the cascade takes the rest
        s.Bind(1, row);
        if (s.Step() != SQLITE_DONE) return false;
        return tx.Commit();
    });
}

bool RegEnumKey(RegKey key, std::uint32_t index, char* name, std::uint32_t nameSize) {
    Handle handle;
    if (!Resolve(key, &handle) || !MayEnumKeys(handle.access) || name == nullptr) return false;
    return TheStore().With([&](sqlite3* db) {
        if (!Alive(db, handle)) return false;
        Statement s(db,
                    "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name COLLATE WINCASE "
                    "LIMIT 1 OFFSET ?2");
        s.Bind(1, handle.row);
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
    Handle handle;
    if (!Resolve(key, &handle) || !MayRead(handle.access)) return false;
    if (name == nullptr || nameSize == nullptr) return false;
    return TheStore().With([&](sqlite3* db) {
        if (!Alive(db, handle)) return false;
        Statement s(db,
                    "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY id "
                    "LIMIT 1 OFFSET ?2");
        s.Bind(1, handle.row);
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

void SetRegistryWaits(const RegistryWaits& waits) {
    g_busyMs.store(waits.busyMs);
}

int RegOpenKeyCount() {
    return g_openKeys.load();
}

}  // namespace platform
