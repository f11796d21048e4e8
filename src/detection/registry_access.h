// The registry operations the detection library uses, behind a seam so tests can hand in a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace detection {

class RegistryAccess {
  public:
    using Key = platform::RegKey;
    virtual ~RegistryAccess() = default;

    // As RegistryHelper::ReadValue: once the key opens, the first byte of `data` is zeroed
    // before the query, so a failed read of an existing key leaves an empty text.
    virtual bool ReadValue(Key root, const char* subKey, const char* valueName, void* data,
                           std::uint32_t* inOutSize, std::uint32_t* outType) = 0;
    // Creates the key path first when it is missing.
    virtual bool WriteValue(Key root, const char* subKey, const char* valueName, const void* data,
                            std::uint32_t size, std::uint32_t type) = 0;
    virtual bool KeyExists(Key root, const char* subKey) = 0;
    virtual bool CreateKeyPath(Key root, const char* subKey) = 0;
    // The key paths (sub key, backslash, name) of the sub keys, last enumerated first.
    virtual std::vector<std::string> SubKeyPaths(Key root, const char* subKey) = 0;
    // The name of the value that the value listing gives first (the last enumerated).
    virtual bool FirstValueName(Key root, const char* subKey, std::string* name) = 0;
};

// The real registry through the shared RegistryHelper.
RegistryAccess& SystemRegistry();

// Reads a text value of at most `maxChars` characters into `out`; true when it was read.
bool ReadRegistryText(RegistryAccess& registry, platform::RegKey root, const std::string& key,
                      const char* valueName, std::size_t maxChars, std::string* out);

}  // namespace detection
