// A small HTTP/1.0 responder for /metrics on the kit's own sockets.
#include "watch/metrics_http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/socket.h"

namespace kitctl {
namespace watch {

namespace {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Internal Server Error";
    }
}

// The end of the head: the blank line after the header lines (a bare line feed taken too).
std::size_t HeadEnd(const std::string& data) {
    const std::size_t crlf = data.find("\r\n\r\n");
    const std::size_t lf = data.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
    // Where just one kind of blank line was found, both arguments come to the same value: with
    // crlf at 10 and no lf, it is min(14, 14). Where both were found, the earlier end wins. The
    // result counts the blank line in, so it can serve as the length of the head.
    return std::min(crlf == std::string::npos ? lf + 2 : crlf + 4,
                    lf == std::string::npos ? crlf + 4 : lf + 2);
}

// One worker thread accepts and answers connections, while the caller's thread hands in new
// figures through Update. The two share text_, guarded by mutex_, and the stop_ flag. The object
// owns the listener and one count of the socket service, and gives both back in its destructor.
class HttpMetricsServer : public MetricsServer {
  public:
    // text_ starts as the exposition of empty metrics, so a request that comes before the first
    // Update still gets a body. The thread is started in the constructor's body, when the members
    // it reads are already set.
    HttpMetricsServer(platform::SocketHandle listener, int headTimeMs)
        : listener_(listener), headTimeMs_(headTimeMs), text_(ExpositionText(LineMetrics{})) {
        thread_ = std::thread([this] { Serve(); });
    }

    // The order matters: the flag lets Serve leave its loop, the join waits for it, and after that
    // nobody uses the listener any more. Closing it before the join would take the socket away
    // from a running TcpAccept. The cleanup pairs with the SocketStartup in
    // StartHttpMetricsServer.
    ~HttpMetricsServer() override {
        stop_ = true;
        thread_.join();
        platform::SocketClose(listener_);
        platform::SocketCleanup();
    }

    void Update(const LineMetrics& metrics) override {
        // The text is made before the lock is taken and swapped in under it, so a request being
        // answered waits for the swap and not for the formatting.
        std::string text = ExpositionText(metrics);
        std::lock_guard<std::mutex> lock(mutex_);
        text_.swap(text);
    }

  private:
    // Waits in short slices, so that the end of the watch is seen within one of them.
    void Serve() {
        while (!stop_) {
            const platform::SocketHandle client = platform::TcpAccept(listener_, 200);
            if (client == platform::kInvalidSocket) continue;
            Answer(client);
            platform::SocketClose(client);
        }
    }

    void Answer(platform::SocketHandle client) {
        using Clock = std::chrono::steady_clock;
        // One deadline covers the whole head. A client that sends a byte now and then does not
        // extend it.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(headTimeMs_);
        std::string head;
        char buffer[2048];
        int status = 0;
        while (status == 0) {
            // The whole head is searched again after each read, so a blank line split across two
            // reads is found too.
            const std::size_t end = HeadEnd(head);
            if (end != std::string::npos && end <= kMetricsHeadLimit) {
                status = MetricsRequestStatus(head.substr(0, end));
                break;
            }
            // This also catches a head whose end was found beyond the limit: an end at 8194 fails
            // the test above, and head.size() is then at least 8194.
            if (head.size() >= kMetricsHeadLimit) {
                status = 431;
                break;
            }
            // A client that is silent, too slow or gone is closed without an answer.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            // stop_ is looked at here as well, and the wait below lasts 200 ms at most, so a
            // silent client does not hold up the join in the destructor for the full head time.
            if (left <= 0 || stop_) return;
            if (!platform::SocketWaitReadable(client,
                                              static_cast<int>(std::min<long long>(left, 200)))) {
                continue;
            }
            // head.size() is below the limit here, so room is at least 5 and a read of zero bytes
            // is not asked for. The head can grow to 8196 bytes at most.
            const std::size_t room = std::min(sizeof buffer, kMetricsHeadLimit + 4 - head.size());
            const long got = platform::SocketReceive(client, buffer, room);
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        std::string body;
        if (status == 200) {
            // The body is copied under the lock and sent after its release, so a client that reads
            // slowly does not block Update.
            std::lock_guard<std::mutex> lock(mutex_);
            body = text_;
        } else {
            body = std::to_string(status) + " " + Reason(status) + "\n";
        }
        std::string answer = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
        answer += status == 200 ? "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                                : "Content-Type: text/plain; charset=utf-8\r\n";
        if (status == 405) answer += "Allow: GET\r\n";
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        answer += body;
        platform::SocketSendAll(client, answer.data(), answer.size());
        // What the client sent beyond the head (a body, the rest of an oversized head) is read
        // away first: closing on unread data resets the connection, and the client could lose
        // the answer.
        for (int i = 0; i < 32 && platform::SocketWaitReadable(client, 0); ++i) {
            // The loop waits for nothing and stops after 32 reads, 64 KiB in all, so a client that
            // keeps sending cannot hold the only thread here.
            if (platform::SocketReceive(client, buffer, sizeof buffer) <= 0) break;
        }
        platform::SocketShutdown(client);
    }

    platform::SocketHandle listener_;
    int headTimeMs_;
    // Atomic because the destructor sets it on one thread while Serve and Answer read it on
    // another.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string text_;
    std::thread thread_;
};

}  // namespace

// The request line alone decides; the header lines after it are not looked at. Form is checked
// first, then the method, then the path, so a well-formed POST to an unknown path gets 405 and not
// 404.
int MetricsRequestStatus(const std::string& head) {
    const std::size_t lineEnd = head.find('\n');
    std::string line = head.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // METHOD SP TARGET SP HTTP/x.y, each part without blanks or control bytes.
    const std::size_t first = line.find(' ');
    // For "GET /metrics HTTP/1.1" first is 3 and second is 12, so the target is the 8 characters
    // from position 4 and the version starts at 13.
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (first == 0 || second == std::string::npos || second == first + 1) return 400;
    const std::string method = line.substr(0, first);
    const std::string target = line.substr(first + 1, second - first - 1);
    const std::string version = line.substr(second + 1);
    if (version.compare(0, 5, "HTTP/") != 0 || version.size() < 8) return 400;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return 400;
    }
    // The version runs from the second blank to the end of the line, so a third blank anywhere in
    // the line turns up in it and is refused here.
    if (version.find(' ') != std::string::npos || target[0] != '/') return 400;
    if (method != "GET") return 405;
    const std::string path = target.substr(0, target.find('?'));
    return path == "/metrics" ? 200 : 404;
}

// The address and port are checked before the socket service is started, so that failure has
// nothing to undo. Once SocketStartup has succeeded, a failing exit must call SocketCleanup
// itself; on success that duty passes to the server's destructor, along with the listener.
std::unique_ptr<MetricsServer> StartHttpMetricsServer(const std::string& host, int port,
                                                      int headTimeMs, std::string* error,
                                                      int* boundPort) {
    const std::string where = host + ":" + std::to_string(port);
    std::uint32_t address = 0;
    if (port < 0 || port > 65535 || !platform::ParseDottedAddress(host.c_str(), &address)) {
        *error = "cannot serve metrics on " + where + " (not an IPv4 address and port)";
        return nullptr;
    }
    if (!platform::SocketStartup()) {
        *error = "cannot serve metrics on " + where + " (no socket service)";
        return nullptr;
    }
    std::uint16_t bound = 0;
    const platform::SocketHandle listener =
        platform::TcpListen(address, static_cast<std::uint16_t>(port), &bound);
    if (listener == platform::kInvalidSocket) {
        platform::SocketCleanup();
        *error = "cannot serve metrics on " + where + " (the port is taken or not allowed)";
        return nullptr;
    }
    if (boundPort != nullptr) *boundPort = bound;
    return std::unique_ptr<MetricsServer>(new HttpMetricsServer(listener, headTimeMs));
}

}  // namespace watch
}  // namespace kitctl
