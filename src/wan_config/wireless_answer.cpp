// The two parser phases of the information query and the masking of keys for the trace.
#include "wan_config/wireless_answer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace wan_config {
namespace {

constexpr std::string_view kSsidMarker = "SSID is ";
constexpr std::string_view kWepKeyMarker = "WEP key 1: ";
constexpr std::string_view kWpaEnabled = "WPA is Enabled";
constexpr std::string_view kPasswordMarker = "Password : ";

// A value runs to the end of its line. The modem may end lines with a carriage return, a line
// feed or both, so either ends it; without one the value runs to the chunk's end.
std::string_view ValueAfter(std::string_view text, std::size_t markerEnd) {
    std::string_view rest = text.substr(markerEnd);
    return rest.substr(0, rest.find_first_of("\r\n"));
}

template <std::size_t N>
void Store(char (&field)[N], std::string_view value) {
    const std::size_t n = std::min(value.size(), N - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

bool IsLineEnd(unsigned char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

bool WirelessAnswerParser::Parse(const char* chunk, std::size_t size, ModemInfo* info) {
    // The chunk is text up to its first NUL byte.
    const void* nul = std::memchr(chunk, '\0', size);
    const std::string_view text(chunk,
                                nul != nullptr ? static_cast<const char*>(nul) - chunk : size);
    switch (phase_) {
        case Phase::WirelessStatus: {
            const std::size_t ssid = text.find(kSsidMarker);
            if (ssid == std::string_view::npos) return false;
            Store(info->Ssid, ValueAfter(text, ssid + kSsidMarker.size()));
            const std::size_t wep = text.find(kWepKeyMarker);
            if (wep != std::string_view::npos) {
                std::string key;
                for (char c : ValueAfter(text, wep + kWepKeyMarker.size())) {
                    if (c != ' ') key.push_back(c);
                }
                Store(info->WepKey1, key);
            }
            if (text.find(kWpaEnabled) == std::string_view::npos) return true;
            phase_ = Phase::WpaPassword;
            return false;
        }
        case Phase::WpaPassword: {
            const std::size_t password = text.find(kPasswordMarker);
            if (password != std::string_view::npos) {
                Store(info->WpaPassword, ValueAfter(text, password + kPasswordMarker.size()));
            }
            return false;
        }
    }
    return false;
}

void SecretMasker::Mask(unsigned char* chunk, std::size_t size) {
    // Continue a value that the previous chunk cut off.
    std::size_t i = 0;
    for (; open_ != Secret::None && i < size; ++i) {
        if (IsLineEnd(chunk[i])) {
            open_ = Secret::None;
            break;
        }
        chunk[i] = '*';
    }

    // Markers are looked for in the previous chunk's tail and this chunk together; a value
    // is masked only in this chunk (the tail has been traced already).
    std::string joined = tail_;
    const std::size_t offset = joined.size();
    joined.append(reinterpret_cast<const char*>(chunk), size);
    std::size_t pos = 0;
    while (pos < joined.size()) {
        const std::size_t wep = joined.find(kWepKeyMarker, pos);
        const std::size_t password = joined.find(kPasswordMarker, pos);
        const std::size_t found = std::min(wep, password);
        if (found == std::string::npos) break;
        const Secret kind = found == wep ? Secret::WepKey : Secret::Password;
        std::size_t j = found + (kind == Secret::WepKey ? kWepKeyMarker : kPasswordMarker).size();
        open_ = kind;
        for (; j < joined.size(); ++j) {
            if (IsLineEnd(static_cast<unsigned char>(joined[j]))) {
                open_ = Secret::None;
                break;
            }
            if (j >= offset) {
                chunk[j - offset] = '*';
                joined[j] = '*';
            }
        }
        pos = j;
    }

    const std::size_t keep = std::max(kWepKeyMarker.size(), kPasswordMarker.size()) - 1;
    tail_ = joined.substr(joined.size() > keep ? joined.size() - keep : 0);
}

}  // namespace wan_config
