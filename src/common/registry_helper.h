// Stateless registry operations shared by the launcher and the detection library.
#pragma once

#include <cstdint>

#include "platform/registry.h"

namespace common {

struct SubKeyNode {
    char keyName[255];  // the sub key's name
    char keyPath[255];  // the given key path, a backslash and the name
    SubKeyNode* nextNode;
};

struct ValueNode {
    char valueName[255];
    unsigned char valueData[1024];
    std::uint32_t dataSize;   // bytes of valueData in use
    std::uint32_t valueType;  // registry type
    ValueNode* nextNode;
};

class RegistryHelper {
  public:
    using Key = platform::RegKey;

    static bool ReadValue(Key root, const char* subKey, const char* valueName, void* data,
                          std::uint32_t* inOutSize, std::uint32_t* outType);
    static bool KeyExists(Key root, const char* subKey);
    static bool DeleteValue(Key root, const char* subKey, const char* valueName);
    static bool CreateKeyPath(Key root, const char* subKey);
    static bool WriteValue(Key root, const char* subKey, const char* valueName, const void* data,
                           std::uint32_t size, std::uint32_t type);
    // Lists in reverse enumeration order (the last one enumerated comes first); null when the
    // key does not open or is empty. The caller frees them.
    static SubKeyNode* EnumSubKeys(Key root, const char* subKey);
    static ValueNode* EnumValues(Key root, const char* subKey);
    static SubKeyNode* FreeSubKeyList(SubKeyNode* list);
    static ValueNode* FreeValueList(ValueNode* list);
};

}  // namespace common
