// A small HTTP/1.0 responder for /metrics on the kit's own sockets, for builds without
// prometheus-cpp: one thread, one connection at a time, every request head read with a size and
// a time limit so that a silent or slow client holds it up for that long at most.
#pragma once

#include <memory>
#include <string>

#include "watch/metrics.h"

namespace kitctl {
namespace watch {

// The largest request head taken; a longer one is answered 431.
constexpr std::size_t kMetricsHeadLimit = 8192;

// What a request head gets: 200 for "GET /metrics" (a query after "?" allowed), 404 for GET of
// another path, 405 for another method, 400 for a head that is no HTTP request.
int MetricsRequestStatus(const std::string& head);

// Serves /metrics on host (a dotted IPv4 address) and port (0: a free one, told in *boundPort
// when that is not null); `headTimeMs` bounds the time a connection may take to send its request
// head. Null with a message when the port cannot be taken.
std::unique_ptr<MetricsServer> StartHttpMetricsServer(const std::string& host, int port,
                                                      int headTimeMs, std::string* error,
                                                      int* boundPort = nullptr);

}  // namespace watch
}  // namespace kitctl
