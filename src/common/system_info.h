// Which Windows family and version the program runs on, the resource locale, special folders.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// What the system's version query reports: the fields the classification needs.
struct OsVersionRecord {
    std::uint32_t platformId;  // 0 Win32s, 1 Windows 9x, 2 Windows NT, other: any other system
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build;  // as reported; for 9x only the low 16 bits count
    std::uint32_t servicePackMajor;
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

    int ClassifyWindows(int* osVersionOut);
    bool IsNative64Bit(bool* flag);
    int ReadResourceLocale();
    // Types 1, 3, 5, 6, 0x8001, 0x8002; `path` gets at most 254 characters.
    bool GetSpecialFolder(int type, std::string* path);

    void* kernelModule = nullptr;  // "Kernel32.dll" when it offers GetNativeSystemInfo
    int osFamily = 0;              // 0 other, 1 Win32s ... 9 Vista and later
    int osVersion = 0;             // version code of the classification table
    int resourceLocale = 2;        // 1 French resource locale, 2 any other

  private:
    OsQueries& os_;
};

}  // namespace common
