// Environment variables and the temporary folder, for tests and tools that point the kit at
// files of their own.
#pragma once

#include <string>

namespace platform {

// The value of an environment variable, empty when it is not set.
std::string GetEnvironmentValue(const char* name);

// Sets (or, with an empty value, removes) an environment variable of this process.
bool SetEnvironmentValue(const char* name, const std::string& value);

// A fresh, empty folder below the system's temporary folder; empty on failure.
std::string MakeTemporaryFolder();

// Removes a folder and everything in it; false when something stayed.
bool RemoveFolderTree(const std::string& path);

}  // namespace platform
