// A small HTTP/1.0 responder for /metrics on the kit's own sockets.
#include "line_watch/metrics_http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "platform/socket.h"

namespace line_watch {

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

// The end of the head: the first empty line, after CR LF or a bare LF, whichever ends the
// line before it.
std::size_t HeadEnd(const std::string& data) {
    for (std::size_t i = data.find('\n'); i != std::string::npos; i = data.find('\n', i + 1)) {
        if (i + 1 < data.size() && data[i + 1] == '\n') return i + 2;
        if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') return i + 3;
    }
    return std::string::npos;
}

// The answer to a request head, with the text `body` gives for /metrics.
std::string Answer(int status, const std::function<std::string()>& body) {
    const std::string text =
        status == 200 ? body() : std::to_string(status) + " " + Reason(status) + "\n";
    std::string answer = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    answer += status == 200 ? "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                            : "Content-Type: text/plain; charset=utf-8\r\n";
    if (status == 405) answer += "Allow: GET\r\n";
    answer += "Content-Length: " + std::to_string(text.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += text;
    return answer;
}

// The last exposition text, for a server fed by Update.
class HttpMetricsServer : public MetricsServer {
  public:
    HttpMetricsServer() : text_(ExpositionText(LineMetrics{})) {}

    bool Start(const std::string& host, int port, int headTimeMs, std::string* error,
               int* boundPort) {
        responder_ = MetricsResponder::Start(
            host, port, headTimeMs,
            [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                return text_;
            },
            error, boundPort);
        return responder_ != nullptr;
    }

    void Update(const LineMetrics& metrics) override {
        std::string text = ExpositionText(metrics);
        std::lock_guard<std::mutex> lock(mutex_);
        text_.swap(text);
    }

    ~HttpMetricsServer() override { responder_.reset(); }

  private:
    std::mutex mutex_;
    std::string text_;
    std::unique_ptr<MetricsResponder> responder_;
};

}  // namespace

// One connection: served on a thread of its own, closed by the accepting thread once done.
struct MetricsResponder::Connection {
    platform::SocketHandle socket;
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> headRead{false};  // answering now: never cut off for a newcomer
    std::atomic<bool> evicted{false};   // made room for a newer connection
};

MetricsResponder::MetricsResponder(platform::SocketHandle listener, int headTimeMs,
                                   std::function<std::string()> body)
    : listener_(listener), headTimeMs_(headTimeMs), body_(std::move(body)) {
    thread_ = std::thread([this] { Serve(); });
}

MetricsResponder::~MetricsResponder() {
    stop_ = true;
    thread_.join();
    for (const std::unique_ptr<Connection>& c : connections_) {
        platform::SocketShutdown(c->socket);
        c->thread.join();
        platform::SocketClose(c->socket);
    }
    connections_.clear();
    platform::SocketClose(listener_);
    platform::SocketCleanup();
}

std::unique_ptr<MetricsResponder> MetricsResponder::Start(const std::string& host, int port,
                                                          int headTimeMs,
                                                          std::function<std::string()> body,
                                                          std::string* error, int* boundPort) {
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
    platform::ListenFailure why = platform::ListenFailure::kNone;
    const platform::SocketHandle listener =
        platform::TcpListen(address, static_cast<std::uint16_t>(port), &bound, &why);
    if (listener == platform::kInvalidSocket) {
        platform::SocketCleanup();
        *error = why == platform::ListenFailure::kInUse
                     ? "cannot serve metrics: port " + std::to_string(port) + " is in use (on " +
                           host + ")"
                     : "cannot serve metrics on " + where +
                           " (the port is not allowed, or the address is none of this PC's)";
        return nullptr;
    }
    if (boundPort != nullptr) *boundPort = bound;
    return std::unique_ptr<MetricsResponder>(
        new MetricsResponder(listener, headTimeMs, std::move(body)));
}

// Accepts in short slices, so that the end of the watch is seen within one of them; each
// connection is served side by side with the others, so that no client, however slow or
// silent, holds up a scrape.
void MetricsResponder::Serve() {
    while (!stop_) {
        const platform::SocketHandle client = platform::TcpAccept(listener_, 200);
        // Connections that are done are joined and closed here, by this thread alone, so that
        // a socket is never shut down after it was closed.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                platform::SocketClose((*it)->socket);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        if (client == platform::kInvalidSocket) continue;
        // At the limit, the oldest connection still sending its head makes room: a client
        // that opens many and says nothing cannot lock a scraper out.
        if (connections_.size() >= kMetricsConnectionLimit) {
            for (const std::unique_ptr<Connection>& c : connections_) {
                if (!c->headRead && !c->evicted) {
                    c->evicted = true;
                    platform::SocketShutdown(c->socket);
                    break;
                }
            }
        }
        std::unique_ptr<Connection> connection(new Connection);
        connection->socket = client;
        Connection* c = connection.get();
        connection->thread = std::thread([this, c] {
            Handle(c);
            c->done = true;
        });
        connections_.push_back(std::move(connection));
    }
}

void MetricsResponder::Handle(Connection* c) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(headTimeMs_);
    std::string head;
    char buffer[2048];
    int status = 0;
    while (status == 0) {
        const std::size_t end = HeadEnd(head);
        if (end != std::string::npos && end <= kMetricsHeadLimit) {
            status = MetricsRequestStatus(head.substr(0, end));
            break;
        }
        if (head.size() >= kMetricsHeadLimit) {
            status = 431;
            break;
        }
        // A client that is silent, too slow or gone is closed without an answer.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || stop_ || c->evicted) return;
        if (!platform::SocketWaitReadable(c->socket,
                                          static_cast<int>(std::min<long long>(left, 200)))) {
            continue;
        }
        const std::size_t room = std::min(sizeof buffer, kMetricsHeadLimit + 4 - head.size());
        const long got = platform::SocketReceive(c->socket, buffer, room);
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    c->headRead = true;
    const std::string answer = Answer(status, body_);
    platform::SocketSendAll(c->socket, answer.data(), answer.size());
    // What the client sent beyond the head (a body, the rest of an oversized head) is read
    // away first: closing on unread data resets the connection, and the client could lose
    // the answer.
    for (int i = 0; i < 32 && platform::SocketWaitReadable(c->socket, 0); ++i) {
        if (platform::SocketReceive(c->socket, buffer, sizeof buffer) <= 0) break;
    }
    platform::SocketShutdown(c->socket);
}

int MetricsRequestStatus(const std::string& head) {
    const std::size_t lineEnd = head.find('\n');
    std::string line = head.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // METHOD SP TARGET SP HTTP/x.y, each part without blanks or control bytes.
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (first == 0 || second == std::string::npos || second == first + 1) return 400;
    const std::string method = line.substr(0, first);
    const std::string target = line.substr(first + 1, second - first - 1);
    const std::string version = line.substr(second + 1);
    if (version.compare(0, 5, "HTTP/") != 0 || version.size() < 8) return 400;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return 400;
    }
    if (version.find(' ') != std::string::npos || target[0] != '/') return 400;
    if (method != "GET") return 405;
    const std::string path = target.substr(0, target.find('?'));
    return path == "/metrics" ? 200 : 404;
}

std::unique_ptr<MetricsServer> StartHttpMetricsServer(const std::string& host, int port,
                                                      int headTimeMs, std::string* error,
                                                      int* boundPort) {
    std::unique_ptr<HttpMetricsServer> server(new HttpMetricsServer);
    if (!server->Start(host, port, headTimeMs, error, boundPort)) return nullptr;
    return std::unique_ptr<MetricsServer>(server.release());
}

}  // namespace line_watch
