// A small HTTP/1.0 responder for /metrics on the kit's own sockets: connections are served side
// by side, each on a thread of its own, every request head read with a size and a time limit;
// at the limit of connections the oldest one still sending its head makes room, so a scrape is
// answered at once whatever other clients do.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "platform/socket.h"

#include "line_watch/metrics.h"

namespace line_watch {

// The largest request head taken; a longer one is answered 431.
constexpr std::size_t kMetricsHeadLimit = 8192;
// Connections served at once; a newer one takes the place of the oldest still sending its head.
constexpr std::size_t kMetricsConnectionLimit = 32;

// What a request head gets: 200 for "GET /metrics" (a query after "?" allowed), 404 for GET of
// another path, 405 for another method, 400 for a head that is no HTTP request.
int MetricsRequestStatus(const std::string& head);

// Serves the text `body` gives (called for each request to /metrics, from the connection's
// thread) on host (a dotted IPv4 address) and port (0: a free one).
class MetricsResponder {
  public:
    // Null with a message when the address is bad or the port cannot be taken.
    static std::unique_ptr<MetricsResponder> Start(const std::string& host, int port,
                                                   int headTimeMs,
                                                   std::function<std::string()> body,
                                                   std::string* error, int* boundPort = nullptr);
    ~MetricsResponder();
    MetricsResponder(const MetricsResponder&) = delete;
    MetricsResponder& operator=(const MetricsResponder&) = delete;

  private:
    struct Connection;
    MetricsResponder(platform::SocketHandle listener, int headTimeMs,
                     std::function<std::string()> body);
    void Serve();
    void Handle(Connection* connection);

    platform::SocketHandle listener_;
    int headTimeMs_;
    std::function<std::string()> body_;
    std::atomic<bool> stop_{false};
    std::list<std::unique_ptr<Connection>> connections_;  // the accepting thread's alone
    std::thread thread_;
};

// Serves /metrics on host (a dotted IPv4 address) and port (0: a free one, told in *boundPort
// when that is not null); `headTimeMs` bounds the time a connection may take to send its request
// head. Null with a message when the port cannot be taken.
std::unique_ptr<MetricsServer> StartHttpMetricsServer(const std::string& host, int port,
                                                      int headTimeMs, std::string* error,
                                                      int* boundPort = nullptr);

}  // namespace line_watch
