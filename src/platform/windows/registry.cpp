// The registry on Windows: thin wrappers over the advapi32 "A" calls.
#include "platform/registry.h"

#include <windows.h>

// windows.h maps these names to their A/W forms; here they must name the portable functions.
#undef RegDeleteTree
#undef RegDeleteValue
#undef RegEnumKey
#undef RegEnumValue

#include <atomic>

namespace platform {
namespace {

// Counts keys handed out by RegOpen and RegCreate until RegClose takes them back. It is atomic, so
// threads can open and close keys without a lock around the count.
std::atomic<int> g_openKeys{0};

// A range test: it holds only while the predefined roots are consecutive values between these two
// constants.
bool IsPredefined(RegKey key) {
    return key >= kHkeyClassesRoot && key <= kHkeyCurrentConfig;
}

// A plain cast with no translation, so the portable root constants must equal the Windows ones.
HKEY ToHkey(RegKey key) {
    return reinterpret_cast<HKEY>(key);
}

REGSAM ToSam(RegAccess access) {
    switch (access) {
        case RegAccess::Read:
            return KEY_READ;
        case RegAccess::Write:
            return KEY_WRITE;
        case RegAccess::QueryValue:
            return KEY_QUERY_VALUE;
        case RegAccess::All:
            return KEY_ALL_ACCESS;
    }
    return KEY_READ;
}

}  // namespace

bool RegOpen(RegKey root, const char* subKey, RegAccess access, RegKey* out) {
    if (out == nullptr) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(ToHkey(root), subKey, 0, ToSam(access), &key) != ERROR_SUCCESS) return false;
    ++g_openKeys;
    *out = reinterpret_cast<RegKey>(key);
    return true;
}

// RegCreateKeyExA opens the key if it already exists and creates missing parents on the way. The
// disposition is not requested, so callers cannot tell the two cases apart.
bool RegCreate(RegKey root, const char* subKey, RegKey* out) {
    if (out == nullptr) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExA(ToHkey(root), subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    ++g_openKeys;
    *out = reinterpret_cast<RegKey>(key);
    return true;
}

void RegClose(RegKey key) {
    // Roots leave before the decrement, so passing one here does not lower the count.
    if (key == 0 || IsPredefined(key)) return;
    --g_openKeys;
    RegCloseKey(ToHkey(key));
}

bool RegQuery(RegKey key, const char* valueName, std::uint32_t* type, void* data,
              std::uint32_t* size) {
    DWORD t = 0;
    DWORD n = size != nullptr ? *size : 0;
    const LONG rc = RegQueryValueExA(ToHkey(key), valueName, nullptr, &t, static_cast<BYTE*>(data),
                                     size != nullptr ? &n : nullptr);
    // Written back on failure too, so a caller can learn the needed size: a 4-byte buffer for a
    // 10-byte value gives false, with *size set to 10.
    if (size != nullptr) *size = n;
    if (type != nullptr && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)) *type = t;
    return rc == ERROR_SUCCESS;
}

bool RegSet(RegKey key, const char* valueName, std::uint32_t type, const void* data,
            std::uint32_t size) {
    return RegSetValueExA(ToHkey(key), valueName, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool RegDeleteValue(RegKey key, const char* valueName) {
    return RegDeleteValueA(ToHkey(key), valueName) == ERROR_SUCCESS;
}

bool RegDeleteTree(RegKey root, const char* subKey) {
    if (subKey == nullptr || subKey[0] == '\0') return false;  // the roots themselves stay
    // Windows before Vista has no RegDeleteTreeA, and RegDeleteKeyA deletes only a key without
    // subkeys: the subkeys go first, deepest first.
    HKEY key = nullptr;
    // Opened through the API directly, so this temporary handle never enters g_openKeys.
    LONG rc = RegOpenKeyExA(ToHkey(root), subKey, 0,
                            KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, &key);
    if (rc != ERROR_SUCCESS) return false;
    bool ok = true;
    for (;;) {
        // Always index 0: every deleted subkey moves the next one to the front. A subkey that
        // cannot be deleted ends the walk instead of looping on it.
        char name[256];
        // Reset on each pass, because the call replaces the capacity with the length of the name
        // it found.
        DWORD n = sizeof name;
        rc = RegEnumKeyExA(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // The open key serves as root for the recursion, so the name stays relative to it. Subkeys
        // deleted before a failure are not restored.
        if (rc != ERROR_SUCCESS || !RegDeleteTree(reinterpret_cast<RegKey>(key), name)) {
            ok = false;
            break;
        }
    }
    // Closed before the delete, since Windows keeps a deleted key until its last handle is closed.
    RegCloseKey(key);
    if (!ok) return false;
    rc = RegDeleteKeyA(ToHkey(root), subKey);
    // A key that vanished since it was opened counts as deleted, whereas one missing at the start
    // returned false above.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// The result is false both past the last subkey and when the name does not fit, terminator
// included.
bool RegEnumKey(RegKey key, std::uint32_t index, char* name, std::uint32_t nameSize) {
    DWORD n = nameSize;
    return RegEnumKeyExA(ToHkey(key), index, name, &n, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

bool RegEnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                  std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    DWORD n = nameSize != nullptr ? *nameSize : 0;
    DWORD t = 0;
    DWORD d = dataSize != nullptr ? *dataSize : 0;
    const LONG rc = RegEnumValueA(ToHkey(key), index, name, &n, nullptr, &t,
                                  static_cast<BYTE*>(data), dataSize != nullptr ? &d : nullptr);
    if (rc != ERROR_SUCCESS) return false;
    // The capacity passed in includes the terminator, the length returned does not: a 5-letter
    // name needs 6 and reports 5. Callers must therefore restore it before the next index. Unlike
    // in RegQuery, a failure leaves the sizes untouched.
    if (nameSize != nullptr) *nameSize = n;
    if (type != nullptr) *type = t;
    if (dataSize != nullptr) *dataSize = d;
    return true;
}

void SetRegistryWaits(const RegistryWaits& /*waits*/) {}

int RegOpenKeyCount() {
    return g_openKeys.load();
}

}  // namespace platform
