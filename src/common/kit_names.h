// The kit's own names that several parts share: its registry key, its trace log, its named
// objects. Each is written here once.
#pragma once

#include <cstddef>

namespace common {

// The kit's key below HKEY_LOCAL_MACHINE: the trace switch, the registration host and the
// detection library's saved adapter choice live there.
constexpr const char* kKitRegistryKey = "Software\\Taliq\\NodraV7K8";
// The same key below "Software", as the detection library takes it.
constexpr const char* kKitRegistrySubKey = kKitRegistryKey + sizeof("Software\\") - 1;

// The telnet trace log of the two modem libraries, in the platform's Windows directory.
constexpr const char* kTraceLogName = "Taliq.log";

// Held by the launcher while it runs: a second start that finds it ends.
constexpr const char* kLauncherInstanceName = "NODRAV7K8_RemoteHttpCfg_Running";
// The monitoring library's status lock (a named mutex on Windows).
constexpr const char* kStatusLockName = "Monitoring NodraV7K8";

}  // namespace common
