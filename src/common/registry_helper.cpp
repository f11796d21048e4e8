// Stateless registry operations shared by the launcher and the detection library.
#include "common/registry_helper.h"

#include <cstring>
#include <string>

namespace common {
namespace {

using platform::RegAccess;

// Key paths and keyPath texts hold at most 254 characters and the zero.
constexpr std::size_t kMaxPath = 254;

void CopyBounded(char* to, std::size_t room, const std::string& from) {
    const std::size_t n = from.size() < room - 1 ? from.size() : room - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

bool RegistryHelper::ReadValue(Key root, const char* subKey, const char* valueName, void* data,
                               std::uint32_t* inOutSize, std::uint32_t* outType) {
    if (inOutSize == nullptr) return false;
    Key key = 0;
    if (!platform::RegOpen(root, subKey, RegAccess::Read, &key)) return false;
    // A failed query then leaves an empty text behind; a key that does not open leaves the
    // caller's buffer as it was.
    if (data != nullptr && *inOutSize > 0) static_cast<char*>(data)[0] = '\0';
    const bool read = platform::RegQuery(key, valueName, outType, data, inOutSize);
    platform::RegClose(key);
    return read;
}

bool RegistryHelper::KeyExists(Key root, const char* subKey) {
    Key key = 0;
    if (!platform::RegOpen(root, subKey, RegAccess::Read, &key)) return false;
    platform::RegClose(key);
    return true;
}

bool RegistryHelper::DeleteValue(Key root, const char* subKey, const char* valueName) {
    Key key = 0;
    if (!platform::RegOpen(root, subKey, RegAccess::All, &key)) return false;
    const bool deleted = platform::RegDeleteValue(key, valueName);
    platform::RegClose(key);
    return deleted;
}

bool RegistryHelper::CreateKeyPath(Key root, const char* subKey) {
    // A longer path would be cut in the 255-byte work buffer and name another key: refused.
    if (subKey == nullptr || std::strlen(subKey) > kMaxPath) return false;
    const std::string work = subKey;
    const std::size_t slash = work.find('\\');
    if (slash == std::string::npos) {
        Key key = 0;
        if (!platform::RegCreate(root, work.c_str(), &key)) return false;
        platform::RegClose(key);
        return true;
    }
    const std::string first = work.substr(0, slash);
    const std::string rest = work.substr(slash + 1);
    Key opened = 0;
    const bool ready = KeyExists(root, first.c_str())
                           ? platform::RegOpen(root, first.c_str(), RegAccess::All, &opened)
                           : platform::RegCreate(root, first.c_str(), &opened);
    if (!ready) return false;
    // A path that ends with a backslash reports failure, although its keys exist now.
    const bool result = !rest.empty() && CreateKeyPath(opened, rest.c_str());
    platform::RegClose(opened);
    return result;
}

bool RegistryHelper::WriteValue(Key root, const char* subKey, const char* valueName,
                                const void* data, std::uint32_t size, std::uint32_t type) {
    if (!KeyExists(root, subKey)) CreateKeyPath(root, subKey);  // the open below tells
    Key key = 0;
    if (!platform::RegOpen(root, subKey, RegAccess::Write, &key)) return false;
    const bool set = platform::RegSet(key, valueName, type, data, size);
    platform::RegClose(key);
    return set;
}

SubKeyNode* RegistryHelper::EnumSubKeys(Key root, const char* subKey) {
    Key key = 0;
    if (!platform::RegOpen(root, subKey, RegAccess::Read, &key)) return nullptr;
    const std::string base = subKey != nullptr ? subKey : "";
    SubKeyNode* list = nullptr;
    for (std::uint32_t index = 0;; ++index) {
        SubKeyNode* node = new SubKeyNode{};
        if (!platform::RegEnumKey(key, index, node->keyName, sizeof node->keyName)) {
            delete node;
            break;
        }
        const std::string path = base + "\\" + node->keyName;
        if (path.size() > kMaxPath) {
            // A cut path would name another key; such a sub key is left out of the list.
            delete node;
            continue;
        }
        CopyBounded(node->keyPath, sizeof node->keyPath, path);
        node->nextNode = list;  // the last one enumerated comes first
        list = node;
    }
    platform::RegClose(key);
    return list;
}

ValueNode* RegistryHelper::EnumValues(Key root, const char* subKey) {
    Key key = 0;
    if (!platform::RegOpen(root, subKey, RegAccess::QueryValue, &key)) return nullptr;
    ValueNode* list = nullptr;
    for (std::uint32_t index = 0;; ++index) {
        ValueNode* node = new ValueNode{};
        std::uint32_t nameSize = sizeof node->valueName;
        node->dataSize = sizeof node->valueData;
        // A value whose name or data does not fit ends the listing.
        if (!platform::RegEnumValue(key, index, node->valueName, &nameSize, &node->valueType,
                                    node->valueData, &node->dataSize)) {
            delete node;
            break;
        }
        node->nextNode = list;  // the last one enumerated comes first
        list = node;
    }
    platform::RegClose(key);
    return list;
}

SubKeyNode* RegistryHelper::FreeSubKeyList(SubKeyNode* list) {
    while (list != nullptr) {
        SubKeyNode* next = list->nextNode;
        delete list;
        list = next;
    }
    return nullptr;
}

ValueNode* RegistryHelper::FreeValueList(ValueNode* list) {
    while (list != nullptr) {
        ValueNode* next = list->nextNode;
        delete list;
        list = next;
    }
    return nullptr;
}

}  // namespace common
