// The two reader phases of the information query and the masking of keys for the trace.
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

template <std::size_t N>
void Store(char (&field)[N], std::string_view value) {
    const std::size_t n = std::min(value.size(), N - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

bool IsLineEnd(unsigned char c) {
    return c == '\r' || c == '\n';
}

// The rest of the first line that holds `marker`, after it; false when no line does.
bool ValueAfter(const std::vector<std::string>& lines, std::string_view marker,
                std::string_view* value) {
    for (const std::string& line : lines) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) {
            *value = std::string_view(line).substr(at + marker.size());
            return true;
        }
    }
    return false;
}

}  // namespace

WirelessAnswerParser::WirelessAnswerParser(const char* prompt)
    : prompt_(prompt != nullptr ? prompt : "") {}

void WirelessAnswerParser::OnData(unsigned char byte) {
    if (byte == '\0') return;  // telnet's CR NUL is a bare CR; a NUL ends nothing
    if (IsLineEnd(byte)) {
        EndLine();
        return;
    }
    if (gathered_ >= kLongestAnswer) return;
    ++gathered_;
    line_.push_back(static_cast<char>(byte));
}

void WirelessAnswerParser::EndLine() {
    if (!line_.empty()) lines_.push_back(std::move(line_));
    line_.clear();
}

bool WirelessAnswerParser::OnPrompt(ModemInfo* info) {
    // The prompt's own bytes end the last line; they are no part of any value.
    if (!prompt_.empty() && line_.size() >= prompt_.size() &&
        line_.compare(line_.size() - prompt_.size(), prompt_.size(), prompt_) == 0) {
        line_.resize(line_.size() - prompt_.size());
    }
    EndLine();
    std::vector<std::string> answer;
    answer.swap(lines_);
    gathered_ = 0;

    std::string_view value;
    switch (phase_) {
        case Phase::WirelessStatus: {
            if (!ValueAfter(answer, kSsidMarker, &value)) return false;
            Store(info->Ssid, value);
            if (ValueAfter(answer, kWepKeyMarker, &value)) {
                std::string key;
                for (char c : value) {
                    if (c != ' ') key.push_back(c);
                }
                Store(info->WepKey1, key);
            }
            for (const std::string& line : answer) {
                if (line.find(kWpaEnabled) != std::string::npos) {
                    phase_ = Phase::WpaPassword;
                    return false;
                }
            }
            return true;
        }
        case Phase::WpaPassword:
            if (ValueAfter(answer, kPasswordMarker, &value)) Store(info->WpaPassword, value);
            return false;
    }
    return false;
}

SecretMasker::SecretMasker()
    : markers_{"WEP key 1: ", "WEP key 2: ", "WEP key 3: ", "WEP key 4: ",
               std::string(kPasswordMarker)},
      matched_(markers_.size(), 0) {}

void SecretMasker::Mask(unsigned char* chunk, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = chunk[i];
        // Read as the session's negotiator reads: IAC IAC is one data byte 255.
        const bool data = telnet_.Feed(byte).kind == modem_session::TelnetEvent::Kind::Data;
        if (inValue_) {
            if (data && IsLineEnd(byte)) {
                inValue_ = false;
            } else {
                chunk[i] = '*';
            }
            continue;
        }
        if (!data || byte == '\0') continue;  // neither breaks nor advances a marker
        for (std::size_t m = 0; m < markers_.size(); ++m) {
            const std::string& marker = markers_[m];
            std::size_t& pos = matched_[m];
            if (static_cast<char>(byte) == marker[pos]) {
                if (++pos == marker.size()) {
                    pos = 0;
                    inValue_ = true;
                }
            } else {
                pos = static_cast<char>(byte) == marker[0] ? 1 : 0;
            }
        }
        if (inValue_) std::fill(matched_.begin(), matched_.end(), 0);
    }
}

}  // namespace wan_config
