// libFuzzer target: request heads sent to the metrics responder (the Windows
// build's server, built natively) over a loopback connection, whole and in
// chunks: it answers what its rules give, the same whatever the chunks.
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "kitctl/http_head_rules.h"
#include "line_watch/metrics_http.h"
#include "platform/socket.h"

namespace {

using namespace line_watch;

// The responder on the loopback address, started once; its body is a fixed
// text.
int ResponderPort() {
    static int port = 0;
    static std::unique_ptr<MetricsResponder> responder = [] {
        std::string error;
        auto started = MetricsResponder::Start(
            "127.0.0.1", 0, 5000, [] { return std::string("tellura_line_up 1\n"); }, &error, &port);
        FUZZ_CHECK(started != nullptr);
        return started;
    }();
    return port;
}

// Sends `data` to the responder in chunks of `chunk` bytes, then ends the
// sending side, and returns all it answered.
std::string Exchange(const std::string& data, std::size_t chunk) {
    std::uint32_t loopback = 0;
    FUZZ_CHECK(platform::ParseDottedAddress("127.0.0.1", &loopback));
    const platform::SocketHandle socket =
        platform::TcpConnect(loopback, static_cast<std::uint16_t>(ResponderPort()));
    FUZZ_CHECK(socket != platform::kInvalidSocket);
    platform::SocketSetNoDelay(socket);
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        FUZZ_CHECK(
            platform::SocketSendAll(socket, data.data() + at, std::min(chunk, data.size() - at)));
    }
    // The sending side alone ends: the answer still comes back.
    FUZZ_CHECK(::shutdown(static_cast<int>(socket), SHUT_WR) == 0);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const long got = platform::SocketReceive(socket, buffer, sizeof buffer);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    platform::SocketClose(socket);
    return answer;
}

// The responder over a real connection: the status its rules give, whatever the chunks.
void CheckResponder(std::string input, std::size_t chunk) {
    // A head that does not end within the limit gets its empty line: a client that ends
    // before its head is closed without an answer only when the responder next looks at its
    // connections, which would make every such input slow.
    std::size_t end = fuzz::ExpectedHeadEnd(input);
    if (end == std::string::npos && input.size() < kMetricsHeadLimit - 4) {
        input += "\r\n\r\n";
        end = fuzz::ExpectedHeadEnd(input);
    }
    // What a client sends up to the head's end, or up to the limit: what lies beyond is read
    // away by the responder only as far as it has arrived, so it is left out here.
    const bool ended = end != std::string::npos && end <= kMetricsHeadLimit;
    const std::string data = input.substr(0, ended ? end : kMetricsHeadLimit);
    const int expected = ended ? fuzz::ExpectedStatus(data) : 431;
    const std::string whole = Exchange(data, data.size() + 1);
    const std::string pieces = Exchange(data, chunk);
    FUZZ_CHECK(whole == pieces);
    FUZZ_CHECK(whole.rfind("HTTP/1.0 " + std::to_string(expected) + " ", 0) == 0);
    const std::size_t body = whole.find("\r\n\r\n");
    FUZZ_CHECK(body != std::string::npos);
    if (expected == 200) FUZZ_CHECK(whole.substr(body + 4) == "tellura_line_up 1\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the chunk size (1 to 64 bytes), the rest is what the
    // client sends.
    if (size < 1) return 0;
    CheckResponder(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                   1 + data[0] % 64);
    return 0;
}
