// The Linux settings-file reads on a file's text already in memory: the same rules as
// platform/profile.h, for a caller that holds the bytes (and the fuzz target). Internal to the
// Linux platform layer.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// ReadProfileString on `text`, the whole content of a settings file.
std::size_t ReadProfileStringFromText(const std::string& text, const char* section, const char* key,
                                      const char* defaultValue, char* buffer, std::size_t size);

// ReadProfileInt on `text`, the whole content of a settings file.
int ReadProfileIntFromText(const std::string& text, const char* section, const char* key,
                           int defaultValue);

}  // namespace platform
