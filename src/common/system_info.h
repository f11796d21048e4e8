// Which Windows family and version the program runs on, the resource locale, special folders.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// What the system's version query reports: the fields the classification needs.
struct OsVersionRecord {
    std::uint32_t platformId = 0xFFFF;  // 0 Win32s, 1 Windows 9x, 2 Windows NT, other: other
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;  // as reported; for 9x only the low 16 bits count
    std::uint32_t servicePackMajor = 0;
};

// The OS queries SystemInfo consumes, so the classification can be tested with fakes.
class OsQueries {
  public:
    virtual ~OsQueries() = default;
    // The basic (148-byte) version query. False when it fails.
    virtual bool QueryBasicVersion(OsVersionRecord* out) = 0;
    // The extended (156-byte) query that adds the service-pack numbers. False when it fails.
    virtual bool QueryExtendedVersion(OsVersionRecord* out) = 0;
    // True when "GetNativeSystemInfo" is available; then *architecture is its answer.
    virtual bool NativeProcessorArchitecture(std::uint16_t* architecture) = 0;
    // Loads the system library that offers "GetNativeSystemInfo" and publishes that entry
    // point; null when it is missing. Released with ReleaseNativeInfoModule.
    virtual void* AcquireNativeInfoModule() { return nullptr; }
    virtual void ReleaseNativeInfoModule(void* /*module*/) {}
};

// The real queries of this OS (the Linux port answers "other system").
OsQueries& SystemOsQueries();

class SystemInfo {
  public:
    SystemInfo();                        // the real system
    explicit SystemInfo(OsQueries& os);  // tests
    ~SystemInfo();
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    // The family code 0..9 of the classification table; *osVersionOut gets the version code.
    int ClassifyWindows(int* osVersionOut);
    // Always true; *flag tells whether the native processor is IA-64 or x64.
    bool IsNative64Bit(bool* flag);
    // 1 when the user's resource locale is French, 2 otherwise.
    int ReadResourceLocale();
    // Types 1, 3, 5, 6, 0x8001, 0x8002; `path` gets at most 254 characters and is empty when
    // the result is false.
    bool GetSpecialFolder(int type, std::string* path);

    // The special folder types.
    static constexpr int kDesktop = 1;
    static constexpr int kProgramFiles = 3;
    static constexpr int kStartMenuPrograms = 5;
    static constexpr int kCommonPrograms = 6;
    static constexpr int kCommonDesktop = 0x8001;
    static constexpr int kCommonAppData = 0x8002;

    void* kernelModule = nullptr;  // "Kernel32.dll" when it offers GetNativeSystemInfo
    int osFamily = 0;              // 0 other, 1 Win32s ... 9 Vista and later
    int osVersion = 0;             // version code of the classification table
    int resourceLocale = 2;        // 1 French resource locale, 2 any other

  private:
    OsQueries& os_;
};

}  // namespace common
