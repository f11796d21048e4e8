// The registry on Linux: one SQLite database file holding every root key, with Windows semantics.
// This file holds the calls; the store is in registry_store.cpp, the comparison of names as
// Windows compares them in registry_names.cpp.
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "platform/posix/registry_names.h"
#include "platform/posix/registry_store.h"

namespace platform {
namespace {

using registry_store::Statement;
using registry_store::TheStore;
using registry_store::Transaction;

// An open key: its row, the row's creation stamp and the access it was opened with.
struct OpenKey {
    sqlite3_int64 id;
    sqlite3_int64 made;
    RegAccess access;
};

std::atomic<int> g_openKeys{0};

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

// Among the rows whose names fold together with ?2, the one a name reaches: its own spelling
// first, then the one the store's first form matched (ASCII case ignored), then the oldest.
// A store written before names folded beyond ASCII may hold "CAFÉ" and "café" side by side; each
// stays reachable by its own spelling, and every write or delete touches that one row only.
#define KIT_NAME_PREFERENCE \
    " ORDER BY (name = ?2 COLLATE BINARY) DESC, (name = ?2 COLLATE NOCASE) DESC, id LIMIT 1"

// The child of `row` named `name` (as Windows matches names): its row and stamp; false when
// there is none.
bool FindChild(sqlite3* db, sqlite3_int64 row, const std::string& name, sqlite3_int64* child,
               sqlite3_int64* made) {
    Statement s(db, TheStore().Stamped()
                        ? "SELECT id, IFNULL(made, 0) FROM reg_keys WHERE parent = ?1 AND "
                          "winfold(name) = winfold(?2)" KIT_NAME_PREFERENCE
                        : "SELECT id, 0 FROM reg_keys WHERE parent = ?1 AND "
                          "winfold(name) = winfold(?2)" KIT_NAME_PREFERENCE);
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

// Key names hold no backslash and Windows limits them to 255 characters (UTF-16 units, so a
// name of 200 accented letters fits although its UTF-8 form is 400 bytes).
bool ValidName(const std::string& name) {
    return registry_names::NameLength(name.data(), static_cast<int>(name.size())) <= 255;
}

RegKey NewHandle(sqlite3_int64 row, sqlite3_int64 made, RegAccess access) {
    ++g_openKeys;
    return reinterpret_cast<RegKey>(new OpenKey{row, made, access});
}

std::string ValueName(const char* name) {
    return name != nullptr ? name : "";
}

// The one value of key ?1 that the name ?2 reaches.
const char kValueByName[] =
    "id = (SELECT id FROM reg_values WHERE key = ?1 AND winfold(name) = "
    "winfold(?2)" KIT_NAME_PREFERENCE ")";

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
        Statement s(
            db, (std::string("SELECT type, data FROM reg_values WHERE ") + kValueByName).c_str());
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
    registry_store::SetBusyMs(waits.busyMs);
}

int RegOpenKeyCount() {
    return g_openKeys.load();
}

}  // namespace platform
