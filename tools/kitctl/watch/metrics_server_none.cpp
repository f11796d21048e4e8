// Builds without an HTTP metrics server: --listen is refused, --metrics-file does the job.
#include "watch/metrics.h"

namespace kitctl {
namespace watch {

bool MetricsServerAvailable() {
    return false;
}

std::unique_ptr<MetricsServer> StartMetricsServer(const std::string&, int, std::string* error) {
    *error =
        "this build serves no /metrics; write the figures with --metrics-file FILE for a "
        "textfile collector instead";
    return nullptr;
}

}  // namespace watch
}  // namespace kitctl
