// /metrics served by the kit's own HTTP responder, for builds without prometheus-cpp.
#include "line_watch/metrics.h"
#include "line_watch/metrics_http.h"

namespace line_watch {

bool MetricsServerAvailable() {
    return true;
}

std::unique_ptr<MetricsServer> StartMetricsServer(const std::string& host, int port,
                                                  std::string* error, int* boundPort) {
    // Two seconds for a request head: a scraper sends it at once; a silent client holds the
    // next scrape up no longer than that.
    return StartHttpMetricsServer(host, port, 2000, error, boundPort);
}

}  // namespace line_watch
