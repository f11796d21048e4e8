// The registry as the kit uses it: the real one on Windows, an SQLite store on Linux.
#pragma once

#include <cstdint>

namespace platform {

// An open key, or one of the predefined root keys below. Zero is never a valid key.
using RegKey = std::uintptr_t;

// The predefined root keys, with the values Windows gives them.
constexpr RegKey kHkeyClassesRoot = 0x80000000u;
constexpr RegKey kHkeyCurrentUser = 0x80000001u;
constexpr RegKey kHkeyLocalMachine = 0x80000002u;
constexpr RegKey kHkeyUsers = 0x80000003u;
constexpr RegKey kHkeyCurrentConfig = 0x80000005u;

// Value types, numbered as Windows numbers them.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

enum class RegAccess { Read, Write, QueryValue, All };

// Opens an existing key below `root` (an open key or a predefined root). An empty or null
// sub key opens `root` again. False when the key does not exist or cannot be opened.
bool RegOpen(RegKey root, const char* subKey, RegAccess access, RegKey* out);

// Creates (or opens, when it exists) the key `subKey` below `root` with full access, creating
// missing levels of a multi-level path as RegCreateKeyExA does.
bool RegCreate(RegKey root, const char* subKey, RegKey* out);

// Closes a key that RegOpen or RegCreate returned; predefined roots are ignored.
void RegClose(RegKey key);

// Queries a value (null or empty name: the default value). On entry *size is the room in
// `data` (data may be null to ask the size); on return the size of the value's data. False
// when the value is missing or does not fit (then *size holds the room needed).
bool RegQuery(RegKey key, const char* valueName, std::uint32_t* type, void* data,
              std::uint32_t* size);

// Sets a value with the given type and data, replacing any value of that name.
bool RegSet(RegKey key, const char* valueName, std::uint32_t type, const void* data,
            std::uint32_t size);

bool RegDeleteValue(RegKey key, const char* valueName);

// Deletes a key below `root` with everything beneath it (used by tests and clean-ups).
bool RegDeleteTree(RegKey root, const char* subKey);

// The name of the sub key at `index`, in the store's stable enumeration order. False when
// there is none at that index or the name does not fit in `nameSize` bytes.
bool RegEnumKey(RegKey key, std::uint32_t index, char* name, std::uint32_t nameSize);

// The value at `index`: *nameSize and *dataSize are room on entry, lengths on return (the
// name's length without its terminator). False when there is none or it does not fit.
bool RegEnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                  std::uint32_t* type, void* data, std::uint32_t* dataSize);

// Keys this process holds open through RegOpen/RegCreate; tests use it to prove nothing leaks.
int RegOpenKeyCount();

}  // namespace platform
