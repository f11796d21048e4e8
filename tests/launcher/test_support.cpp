// Fakes and folders for the launcher tests.
#include "test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/library.h"

namespace launcher_test {

TempFolder::TempFolder() {
    // The counter keeps names apart when two folders are made within the same clock tick. The
    // stamp keeps apart the names of separate test processes, whose counters each start at 0.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("launcher_test_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // Taking the error code keeps remove_all from throwing a filesystem error out of a destructor,
    // which would end the test program. A folder that cannot be removed is left in place.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path FixtureLibrary(const std::string& variant, const std::string& file) {
    return std::filesystem::path(KIT_LAUNCHER_FIXTURES) / variant /
           platform::SharedLibraryFileName(file);
}

void InstallFixture(const std::string& variant, const std::string& file,
                    const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // With overwrite_existing a test can put another variant into the same folder; without it
    // copy_file fails on a file that is already there. A fixture that does not exist throws here,
    // so the test stops before the launcher runs.
    std::filesystem::copy_file(FixtureLibrary(variant, file),
                               folder / platform::SharedLibraryFileName(file),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // For a file that cannot be opened this inserts nothing, so the result is "", the same as for
    // an empty file.
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path MakeKitFolder(const std::filesystem::path& programFiles) {
    const std::filesystem::path kit = programFiles / "TALIQ" / "TALIQ Nodra V7K8";
    std::filesystem::create_directories(kit);
    return kit;
}

void RecordingWindows::ShowFailure(const std::string& message, int language) {
    std::ostringstream line;
    // The language is written in hex without a prefix or padding: 0x15 gives "failure:15|..." and
    // 0x0C gives "failure:c|...".
    line << "failure:" << std::hex << language << "|" << message;
    events.push_back(line.str());
}

void RecordingWindows::OpenAddress(const std::string& address) {
    events.push_back("open:" + address);
    // The mark is sampled at this moment because the sequence may delete it before Run returns.
    // With no system set, markAtOpen keeps its value.
    if (system != nullptr) markAtOpen = system->HasWizardMark();
}

bool FakeSystem::ProgramFilesFolder(std::string* out) {
    *out = programFiles;
    return !programFiles.empty();
}

bool FakeSystem::OwnFolder(std::string* out) {
    *out = ownFolder;
    return !ownFolder.empty();
}

platform::LibraryHandle FakeSystem::LoadLibraryFrom(const std::string& path) {
    // Logged before the load, so failed attempts are recorded too.
    loadedPaths.push_back(path);
    return platform::LoadSharedLibrary(path);
}

void* FakeSystem::FindExport(platform::LibraryHandle library, const char* name) {
    return platform::FindExport(library, name);
}

void FakeSystem::FreeLoadedLibrary(platform::LibraryHandle library) {
    platform::FreeSharedLibrary(library);
}

namespace {
// Builds the map key, with the root as a decimal number. The map compares exactly, so a value is
// found only under the same spelling it was written with, letter case included.
std::string RegistryPath(platform::RegKey root, const char* key, const char* name) {
    return std::to_string(root) + "\\" + key + "\\" + name;
}
}  // namespace

bool FakeSystem::ReadRegistryValue(platform::RegKey root, const char* key, const char* name,
                                   void* data, std::uint32_t* size) {
    registryLog.push_back("read");
    const auto found = registry.find(RegistryPath(root, key, name));
    // A value that is absent and a buffer that is too small both give false, and *size stays as it
    // was. On success *size becomes the stored length.
    if (found == registry.end() || found->second.size() > *size) return false;
    std::copy(found->second.begin(), found->second.end(), static_cast<char*>(data));
    *size = static_cast<std::uint32_t>(found->second.size());
    return true;
}

bool FakeSystem::WriteRegistryValue(platform::RegKey root, const char* key, const char* name,
                                    const void* data, std::uint32_t size, std::uint32_t type) {
    const std::string bytes(static_cast<const char*>(data), size);
    std::ostringstream line;
    line << "write:" << type << ":";
    // Going through unsigned char keeps bytes above 127 from printing as negative numbers. A
    // four-byte little-endian 1 of type 3 is logged as "write:3:1 0 0 0 ", trailing space
    // included, and tests compare that exact line.
    for (unsigned char c : bytes) line << static_cast<int>(c) << " ";
    registryLog.push_back(line.str());
    registry[RegistryPath(root, key, name)] = bytes;
    return true;
}

bool FakeSystem::DeleteRegistryValue(platform::RegKey root, const char* key, const char* name) {
    registryLog.push_back("delete");
    // The map holds a key at most once, so erase gives 1 or 0. Deleting an absent value returns
    // false but is still logged.
    return registry.erase(RegistryPath(root, key, name)) == 1;
}

void FakeSystem::SleepFor(std::chrono::milliseconds duration) {
    // The requested time is recorded either way; unless sleepForReal is set the call returns at
    // once.
    sleeps.push_back(duration);
    if (sleepForReal) std::this_thread::sleep_for(duration);
}

std::string FakeSystem::LoadText(int baseId, int language) {
    std::ostringstream text;
    // The group is decimal and the language hex: LoadText(101, 0x15) gives "text101/15".
    text << "text" << baseId << "/" << std::hex << language;
    return text.str();
}

bool FakeSystem::HasWizardMark() const {
    return registry.count(RegistryPath(platform::kHkeyUsers, launcher::kWizardKey,
                                       launcher::kWizardValue)) == 1;
}

}  // namespace launcher_test
