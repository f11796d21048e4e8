// The check Tidral makes of a provisioning file: readable, and INI-style.
#pragma once

#include <string>

namespace tidral {

constexpr std::size_t kMaxFileBytes = 1024 * 1024;  // a provisioning file is a few kilobytes

// TIDRAL_OK, TIDRAL_UNREADABLE or TIDRAL_NOT_INI for the file at `path`.
int CheckProvisioningFile(const std::string& path);

// TIDRAL_OK or TIDRAL_NOT_INI for file contents: text without NUL bytes, at least one
// "[section]" line before any setting, and every other line blank, a ";" or "#" comment, or a
// "key=value" line with a key.
int CheckProvisioningText(const std::string& text);

}  // namespace tidral
