// The process's current working directory.
#pragma once

#include <string>

namespace platform {

// The current working directory without a trailing separator (a drive root keeps its own).
// False when it cannot be determined.
bool CurrentDirectory(std::string* out);

}  // namespace platform

namespace platform {

// `folder`, this OS's directory separator and `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
