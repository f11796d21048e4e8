// In-memory registry, OS tables and host services for the detection library's tests.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "detection/host_services.h"
#include "detection/registry_access.h"
#include "platform/net_tables.h"

namespace detection_test {

using platform::RegKey;

// A registry with the semantics of the shared helpers: keys ignore case, listings come last
// enumerated first.
class FakeRegistry : public detection::RegistryAccess {
  public:
    struct Value {
        std::string name;
        std::uint32_t type = 0;
        std::vector<unsigned char> data;
        // Stops at the first zero byte or at the end of the data, so unterminated data is fine. A
        // multi-string yields its first element.
        std::string Text() const {
            return std::string(reinterpret_cast<const char*>(data.data()),
                               strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
        }
    };

    // Creates missing keys on the way. A value of the same name, ignoring case, is replaced where
    // it stands; a new one goes to the end, and that position decides what FirstValueName returns.
    void SetRaw(RegKey root, const std::string& key, const std::string& name, std::uint32_t type,
                const void* data, std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        Node& node = Ensure(root, key);
        const auto* bytes = static_cast<const unsigned char*>(data);
        Value value{name, type, std::vector<unsigned char>(bytes, bytes + size)};
        for (Value& existing : node.values) {
            if (Upper(existing.name) == Upper(name)) {
                // Takes over the new spelling of the name as well as type and data.
                existing = value;
                return;
            }
        }
        node.values.push_back(value);
    }
    void SetText(const std::string& key, const std::string& name, const std::string& text) {
        SetRaw(platform::kHkeyLocalMachine, key, name, platform::kRegSz, text.c_str(),
               text.size() + 1);
    }
    void SetMulti(const std::string& key, const std::string& name,
                  const std::vector<std::string>& items) {
        std::string data;
        // Each item gets its own zero and the list one more: {"a", "b"} becomes the five bytes a 0
        // b 0 0.
        for (const std::string& item : items) data += item + '\0';
        data += '\0';
        SetRaw(platform::kHkeyLocalMachine, key, name, platform::kRegMultiSz, data.data(),
               data.size());
    }
    void AddKey(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        Ensure(platform::kHkeyLocalMachine, key);
    }
    // The value, or null.
    const Value* Get(const std::string& key, const std::string& name,
                     RegKey root = platform::kHkeyLocalMachine) const {
        // The lock ends with the call, but the returned pointer leads into the key's vector:
        // adding another value to that key may make it dangle, and overwriting the value changes
        // what it shows.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(Id(root, key));
        if (it == keys_.end()) return nullptr;
        for (const Value& value : it->second.values) {
            if (Upper(value.name) == Upper(name)) return &value;
        }
        return nullptr;
    }
    // A missing key and a key without values both give 0.
    std::size_t ValueCount(const std::string& key) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(Id(platform::kHkeyLocalMachine, key));
        return it == keys_.end() ? 0 : it->second.values.size();
    }
    // Counts calls of WriteValue, not the Set functions that prepare a scene, so a test sees what
    // the library itself wrote.
    int writes = 0;

    bool ReadValue(RegKey root, const char* subKey, const char* valueName, void* data,
                   std::uint32_t* inOutSize, std::uint32_t* outType) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(Id(root, subKey));
        // A missing key leaves buffer and size as they were; from here on the buffer's first byte
        // is cleared, so a missing or overlong value reads as empty text.
        if (it == keys_.end()) return false;
        if (*inOutSize > 0) static_cast<unsigned char*>(data)[0] = 0;
        for (const Value& value : it->second.values) {
            // A null name is looked up as the empty one, the key's default value.
            if (Upper(value.name) != Upper(valueName == nullptr ? "" : valueName)) continue;
            // Nothing is copied in part. Seventeen stored bytes against a capacity of 16 give
            // false, with 17 reported as the size needed.
            if (value.data.size() > *inOutSize) {
                *inOutSize = static_cast<std::uint32_t>(value.data.size());
                return false;
            }
            // An empty vector may hand out a null pointer, which memcpy must not get even for zero
            // bytes.
            if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
            *inOutSize = static_cast<std::uint32_t>(value.data.size());
            if (outType != nullptr) *outType = value.type;
            return true;
        }
        return false;
    }
    bool WriteValue(RegKey root, const char* subKey, const char* valueName, const void* data,
                    std::uint32_t size, std::uint32_t type) override {
        // SetRaw takes the mutex itself and the mutex is not recursive, so the lock for the
        // counter has to come after this call.
        SetRaw(root, subKey, valueName, type, data, size);
        std::lock_guard<std::mutex> lock(mutex_);
        ++writes;
        return true;
    }
    bool KeyExists(RegKey root, const char* subKey) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return keys_.count(Id(root, subKey)) != 0;
    }
    bool CreateKeyPath(RegKey root, const char* subKey) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Ensure(root, subKey);
        std::string path = subKey;
        // An empty path or a trailing backslash reports failure, although the keys named in the
        // path have been created by then.
        return !path.empty() && path.back() != '\\';
    }
    std::vector<std::string> SubKeyPaths(RegKey root, const char* subKey) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> paths;
        auto it = keys_.find(Id(root, subKey));
        if (it == keys_.end()) return paths;
        // Runs backwards: after creating 0001 and then 0002 the list starts with 0002. The paths
        // repeat the caller's spelling of the parent key.
        for (auto child = it->second.children.rbegin(); child != it->second.children.rend();
             ++child) {
            paths.push_back(std::string(subKey) + "\\" + *child);
        }
        return paths;
    }
    bool FirstValueName(RegKey root, const char* subKey, std::string* name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keys_.find(Id(root, subKey));
        if (it == keys_.end() || it->second.values.empty()) return false;
        *name = it->second.values.back().name;
        return true;
    }

  private:
    struct Node {
        std::vector<Value> values;
        std::vector<std::string> children;  // creation order = enumeration order
    };
    static std::string Upper(std::string text) {
        // The detour through unsigned char is needed because toupper is undefined for negative
        // values other than EOF.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    // The root's number in front keeps equal paths under different roots apart. Lookups use the
    // path as written, so it must have no doubled or trailing backslash.
    static std::string Id(RegKey root, const std::string& key) {
        return std::to_string(root) + ":" + Upper(key);
    }
    // Walks the path part by part and enters each new key in its parent's list: "A\B" makes A a
    // child of the root and B a child of A. The caller must hold the mutex.
    Node& Ensure(RegKey root, const std::string& key) {
        std::string path;
        Node* node = &keys_[Id(root, "")];
        std::size_t start = 0;
        while (start < key.size()) {
            std::size_t end = key.find('\\', start);
            if (end == std::string::npos) end = key.size();
            const std::string part = key.substr(start, end - start);
            start = end + 1;
            if (part.empty()) continue;
            const std::string child = path.empty() ? part : path + "\\" + part;
            // Has to look before the map access below, which creates the entry; afterwards the key
            // would seem known and would be missing from its parent's listing.
            if (keys_.count(Id(root, child)) == 0) node->children.push_back(part);
            path = child;
            // The pointer survives later insertions because std::map does not move its elements.
            node = &keys_[Id(root, path)];
        }
        return *node;
    }
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::map<std::string, Node> keys_;
};

// Puts one character into the low byte of each 16-bit unit: "eth0" lands at offsets 0, 2, 4 and 6.
// Names are cut after 128 characters, which fill 256 bytes.
inline platform::InterfaceRow WideInterface(std::uint32_t index, const std::string& name) {
    platform::InterfaceRow row;
    row.index = index;
    for (std::size_t i = 0; i < name.size() && i < 128; ++i) {
        row.rawName[2 * i] = static_cast<unsigned char>(name[i]);
    }
    return row;
}

// The 8-bit counterpart: characters lie side by side, cut after 255.
inline platform::InterfaceRow NarrowInterface(std::uint32_t index, const std::string& name) {
    platform::InterfaceRow row;
    row.index = index;
    std::memcpy(row.rawName, name.c_str(), std::min<std::size_t>(name.size(), 255));
    return row;
}

inline std::uint32_t Address(int a, int b, int c, int d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Interface, adapter and routing tables that a test sets and changes, also while a worker
// reads them.
class FakeTables : public platform::NetTables {
  public:
    // The change runs with the mutex held, so a reading worker sees it whole or not at all. It
    // must not call the locking table functions, or it would block on itself.
    void Set(std::function<void(FakeTables&)> change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(*this);
    }
    // Takes no lock so that it can be used inside Set. The pointer is good until rows are added or
    // removed.
    platform::AdapterRow* Adapter(std::uint32_t index) {
        for (auto& row : adapters) {
            if (row.index == index) return &row;
        }
        return nullptr;
    }

    std::vector<platform::InterfaceRow> interfaces;
    std::vector<platform::AdapterRow> adapters;
    std::vector<platform::RouteRow> routes;
    // These three switches set the return values alone; the rows are handed over even then, which
    // exposes a caller that ignores the result.
    bool interfacesAvailable = true;
    bool adaptersAvailable = true;
    bool routesAvailable = true;
    platform::AdapterDataSource source = platform::AdapterDataSource::Registry;
    std::map<std::string, platform::DeviceFacts> devices;
    // Goes up with InterfaceTable alone, so it measures how often a caller polled the interfaces.
    int reads = 0;

    bool InterfaceTable(std::vector<platform::InterfaceRow>* rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++reads;
        *rows = interfaces;
        return interfacesAvailable;
    }
    bool AdapterTable(std::vector<platform::AdapterRow>* rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *rows = adapters;
        return adaptersAvailable;
    }
    bool RouteTable(std::vector<platform::RouteRow>* rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *rows = routes;
        return routesAvailable;
    }
    // Read without the lock, so the source should be set before a worker starts.
    platform::AdapterDataSource DataSource() override { return source; }
    bool Device(const std::string& name, platform::DeviceFacts* facts) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices.find(name);
        if (it == devices.end()) return false;
        *facts = it->second;
        return true;
    }

  private:
    std::mutex mutex_;
};

// Host services that record what the procedure does and answer as the test scripts them.
class FakeHost : public detection::HostServices {
  public:
    int family = 7;
    platform::AddressTool tool = platform::AddressTool::Netsh;
    std::string toolPath = "C:\\Windows\\system32\\netsh.exe";
    bool processStarts = true;
    int exitCode = 0;  // what every started command ends with, unless onRun sets it
    int languageOffset = 1;
    bool workerStartFails = false;
    // When false, a pause is recorded but takes no time, so a long wait costs a test nothing.
    bool realPauses = false;

    std::vector<platform::HiddenCommand> runs;
    std::vector<long long> pauses;  // milliseconds
    std::vector<std::string> prompts;
    std::vector<std::string> captions;
    // Refused starts are counted as well.
    int workerStarts = 0;
    // Called after each prompt closes, with the number of prompts shown so far.
    std::function<void(int)> onPrompt;
    // May change the tables (the command's effect) and the exit code of this run.
    std::function<void(const platform::HiddenCommand&, int*)> onRun;

    int ClassifyFamily() override { return family; }
    platform::AddressTool FindAddressTool(std::string* programPath) override {
        *programPath = tool == platform::AddressTool::None ? "" : toolPath;
        return tool;
    }
    bool RunHidden(const platform::HiddenCommand& command, int* code) override {
        runs.push_back(command);
        *code = exitCode;
        // Runs after the default exit code is in place, so the script can replace it, and it runs
        // even when the start is then reported as failed.
        if (onRun) onRun(command, code);
        return processStarts;
    }
    void Pause(std::chrono::milliseconds duration) override {
        pauses.push_back(duration.count());
        if (realPauses) std::this_thread::sleep_for(duration);
    }
    int LanguageOffset() override { return languageOffset; }
    // The id stays readable in the text, so a test can tell which message was loaded.
    std::string LoadText(int id) override { return "text " + std::to_string(id); }
    void ShowPrompt(const std::string& message, const std::string& caption) override {
        prompts.push_back(message);
        captions.push_back(caption);
        // Both texts are stored first, so the number passed on includes this prompt.
        if (onPrompt) onPrompt(static_cast<int>(prompts.size()));
    }
    // The caller owns the new thread and must join it. The target must not be running a thread
    // already, because assigning over a joinable one ends the program. A refused start leaves it
    // untouched.
    bool StartWorker(std::thread* thread, std::function<void()> body) override {
        ++workerStarts;
        if (workerStartFails) return false;
        *thread = std::thread(std::move(body));
        return true;
    }
};

}  // namespace detection_test
