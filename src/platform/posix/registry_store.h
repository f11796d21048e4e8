// The Linux registry's store: one SQLite database file that holds every root key, its
// connection, its transactions and statements. Internal to the Linux registry.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace platform {
namespace registry_store {

// The store's file: $TELLURA_REGISTRY, else registry.db in the kit's XDG state folder; empty
// when there is none (no variable and no home folder).
std::string StorePath();

// Tests only: called while each snapshot of a store without journal files is being read (after
// half of it), so that a test can have the owner write at that moment. Null for none.
void SetSnapshotPause(void (*pause)());

// How long busy writers of other processes are waited for before a call gives up.
void SetBusyMs(int ms);
int BusyMs();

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
        if (db_ != nullptr && busyMs_ != BusyMs()) {
            busyMs_ = BusyMs();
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
    bool Open(const std::string& path);
    bool OpenSnapshot(const std::string& path, sqlite3** out);
    bool OpenConnection(const std::string& path, bool readOnly, sqlite3** out);
    // Makes a writable store ready: WAL, so readers and one writer of different processes work
    // at once, then the tables. Any number of processes may do this at the same moment.
    enum class Readiness { Ready, NotWritable, Failed };
    Readiness Prepare(sqlite3* db);
    static bool CheckReadable(sqlite3* db);
    static bool HasColumn(sqlite3* db, const char* table, const char* column);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string path_;
    pid_t pid_ = 0;
    int busyMs_ = 0;
    bool closed_ = false;
    bool stamped_ = false;
    bool readOnly_ = false;
};

// The one store of this loaded copy of the code.
Store& TheStore();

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

}  // namespace registry_store
}  // namespace platform
