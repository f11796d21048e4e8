// Fakes and folders for the launcher tests: a recording window layer, a scriptable system.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/launch_sequence.h"

namespace launcher_test {

// A folder below the temporary directory, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// The built stand-in library `file` ("Sensat", "Locarn") of `variant` ("sensat_found", ...).
std::filesystem::path FixtureLibrary(const std::string& variant, const std::string& file);
// Copies that library into `folder` under the name the launcher looks for.
void InstallFixture(const std::string& variant, const std::string& file,
                    const std::filesystem::path& folder);
// Whole content of a text file, empty when missing.
std::string ReadFile(const std::filesystem::path& path);

// Records every window operation as one line: "hide", "wait:<caption>|<message>", "repaint",
// "destroy-wait", "failure:<language>|<message>", "open:<address>", "end".
class RecordingWindows : public launcher::LauncherWindows {
  public:
    void HideMainDialog() override { events.push_back("hide"); }
    void ShowWaitWindow(const std::string& message, const std::string& caption) override {
        events.push_back("wait:" + caption + "|" + message);
    }
    void RepaintWaitWindow() override { ++repaints; }
    void DestroyWaitWindow() override { events.push_back("destroy-wait"); }
    void ShowFailure(const std::string& message, int language) override;
    void OpenAddress(const std::string& address) override;
    void EndMainDialog() override { events.push_back("end"); }

    std::vector<std::string> events;
    int repaints = 0;
    // Set by OpenAddress: whether the wizard mark stood in the fake registry at that moment.
    bool markAtOpen = false;
    class FakeSystem* system = nullptr;
};

// A system whose folders, family, registry and sleep the test sets; libraries load for real.
class FakeSystem : public launcher::LauncherSystem {
  public:
    int OsFamily() override { return family; }
    bool ProgramFilesFolder(std::string* out) override;
    bool OwnFolder(std::string* out) override;
    platform::LibraryHandle LoadLibraryFrom(const std::string& path) override;
    void* FindExport(platform::LibraryHandle library, const char* name) override;
    void FreeLoadedLibrary(platform::LibraryHandle library) override;
    bool BrowserHasConnectionWizard() override { return connectionWizard; }
    bool ReadRegistryValue(platform::RegKey root, const char* key, const char* name, void* data,
                           std::uint32_t* size) override;
    bool WriteRegistryValue(platform::RegKey root, const char* key, const char* name,
                            const void* data, std::uint32_t size, std::uint32_t type) override;
    bool DeleteRegistryValue(platform::RegKey root, const char* key, const char* name) override;
    void SleepFor(std::chrono::milliseconds duration) override;
    // "text<base>/<language>" so tests see which group and language were asked for.
    std::string LoadText(int baseId, int language) override;

    bool HasWizardMark() const;

    int family = 7;
    bool connectionWizard = true;
    std::string programFiles;  // empty: unknown
    std::string ownFolder;     // empty: cannot be determined
    bool sleepForReal = false;
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<std::string> loadedPaths;         // every load attempt
    std::vector<std::string> registryLog;         // "read", "write:<type>:<bytes>", "delete"
    std::map<std::string, std::string> registry;  // root\key\name -> data
};

// The kit folder below `programFiles`, created.
std::filesystem::path MakeKitFolder(const std::filesystem::path& programFiles);

}  // namespace launcher_test
