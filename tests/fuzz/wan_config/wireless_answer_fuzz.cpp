// libFuzzer target: the information query's answer reader and the trace masking of its keys,
// with the modem's bytes cut into chunks at arbitrary places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modem_session/echo_masker.h"
#include "modem_session/telnet_codec.h"
#include "wan_config/wireless_answer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

template <std::size_t N>
void CheckTerminated(const char (&field)[N]) {
    Check(std::memchr(field, '\0', N) != nullptr);
}

class NullSink : public modem_session::ByteSink {
  public:
    void Send(const unsigned char*, std::size_t) override {}
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

struct Outcome {
    wan_config::ModemInfo info;
    std::size_t doneAt = 0;  // data bytes read when the query ended; 0: it did not
    std::string masked;      // what the trace would show, all chunks joined
    std::string echoed;      // the same through the echo masker
};

// The session's path for one chunking: each chunk masked for the trace, then its bytes through
// the negotiator to the reader; every "> " in the data is a prompt.
Outcome Run(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& cuts,
            const std::string& secret) {
    Outcome out;
    NullSink sink;
    modem_session::TelnetNegotiator negotiator(sink);
    wan_config::WirelessAnswerParser reader("> ");
    wan_config::SecretMasker keys;
    modem_session::KnownSecretMasker echoes;
    echoes.Add(secret);
    std::size_t start = 0, fed = 0;
    unsigned char previous = 0;
    for (std::size_t c = 0; c <= cuts.size() && start < size; ++c) {
        const std::size_t end = c < cuts.size() ? cuts[c] : size;
        if (end <= start) continue;
        std::string chunk(reinterpret_cast<const char*>(data + start), end - start);
        std::string copy = chunk;
        keys.Mask(reinterpret_cast<unsigned char*>(&copy[0]), copy.size());
        Check(copy.size() == chunk.size());
        out.masked += copy;
        copy = chunk;
        echoes.Mask(reinterpret_cast<unsigned char*>(&copy[0]), copy.size());
        out.echoed += copy;
        for (unsigned char b : chunk) {
            if (negotiator.Feed(b) || out.doneAt != 0) continue;
            reader.OnData(b);
            ++fed;
            if (previous == '>' && b == ' ' && reader.OnPrompt(&out.info)) out.doneAt = fed;
            previous = b;
        }
        start = end;
    }
    return out;
}

}  // namespace

// The first byte picks the chunk size, the second how many of the next bytes make a password
// that the modem might echo; the rest is what the modem sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t chunkSize = 1 + data[0] % 64 * 16;  // 1 .. 1009 bytes
    std::size_t secretSize = 1 + data[1] % 8;
    data += 2;
    size -= 2;
    if (secretSize > size) secretSize = size;
    const std::string secret(reinterpret_cast<const char*>(data), secretSize);

    std::vector<std::size_t> chosen, single;
    for (std::size_t at = chunkSize; at < size; at += chunkSize) chosen.push_back(at);
    for (std::size_t at = 1; at < size; ++at) single.push_back(at);
    const Outcome a = Run(data, size, chosen, secret);
    const Outcome b = Run(data, size, single, secret);

    // Where the connection cut the answer changes nothing: not the values, not the trace.
    Check(a.doneAt == b.doneAt);
    Check(std::strcmp(a.info.Ssid, b.info.Ssid) == 0);
    Check(std::strcmp(a.info.WepKey1, b.info.WepKey1) == 0);
    Check(std::strcmp(a.info.WpaPassword, b.info.WpaPassword) == 0);
    Check(a.masked == b.masked);
    CheckTerminated(a.info.Ssid);
    CheckTerminated(a.info.WepKey1);
    CheckTerminated(a.info.WpaPassword);
    Check(std::strchr(a.info.WepKey1, ' ') == nullptr);

    // A password the reader took was hidden where it stood: the trace shows it fewer times than
    // the modem sent it.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string password = a.info.WpaPassword;
    if (!password.empty() && password.find('*') == std::string::npos) {
        Check(Count(a.masked, password) < Count(raw, password));
    }
    // No whole echoed password is left anywhere in what would be traced.
    if (!secret.empty() && secret.find('*') == std::string::npos) {
        Check(a.echoed.find(secret) == std::string::npos);
        Check(b.echoed.find(secret) == std::string::npos);
    }
    return 0;
}
