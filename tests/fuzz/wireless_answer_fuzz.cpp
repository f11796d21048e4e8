// libFuzzer target: the information query's answer parser and the trace masking of its keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wan_config/wireless_answer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

template <std::size_t N>
void CheckTerminated(const char (&field)[N]) {
    Check(std::memchr(field, '\0', N) != nullptr);
}

// Every byte of the first value after `marker` (the parser's choice) is hidden in `masked`.
void CheckHidden(std::string_view original, std::string_view masked, std::string_view marker) {
    const std::string_view text = original.substr(0, original.find('\0'));
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return;
    for (std::size_t i = at + marker.size(); i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') break;
        Check(masked[i] == '*');
    }
}

}  // namespace

// The first byte chooses where the input is cut into chunks, as a modem's answers arrive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunkSize = 1 + data[0] % 64 * 16;  // 1 .. 1009 bytes
    ++data;
    --size;

    wan_config::WirelessAnswerParser parser;
    wan_config::SecretMasker masker;
    wan_config::ModemInfo info;
    for (std::size_t pos = 0; pos < size; pos += chunkSize) {
        const std::size_t n = size - pos < chunkSize ? size - pos : chunkSize;
        const std::string original(reinterpret_cast<const char*>(data + pos), n);
        std::string masked = original;
        masker.Mask(reinterpret_cast<unsigned char*>(&masked[0]), masked.size());
        Check(masked.size() == original.size());
        CheckHidden(original, masked, "WEP key 1: ");
        CheckHidden(original, masked, "Password : ");

        const bool done = parser.Parse(original.data(), original.size(), &info);
        CheckTerminated(info.Ssid);
        CheckTerminated(info.WepKey1);
        CheckTerminated(info.WpaPassword);
        Check(std::strchr(info.WepKey1, ' ') == nullptr);
        if (done) break;
    }
    return 0;
}
