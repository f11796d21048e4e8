// The line's figures for monitoring systems: the Prometheus text exposition and its server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "line_watch/cycle_tracker.h"

namespace line_watch {

// What /metrics shows, updated after every cycle and every session end. A value that is not
// known is left out of the exposition (never shown as 0): the line's state and the PPP states
// before the first cycle and while the modem is unreachable, the rates and the attenuation when the
// last cycle had none (the rates whenever the line is down), the last good cycle's time before
// there was one.
struct LineMetrics {
    bool haveCycle = false;
    bool lineUp = false;
    bool sessionUp = false;  // cycles come from the modem now
    double upstreamBytes = 0, downstreamBytes = 0, attenuationDb = 0;  // per second; dB
    bool hasUpstream = false, hasDownstream = false, hasAttenuation = false;
    std::string pppoaState, pppoeState;
    std::uint64_t hecTotal = 0, crcTotal = 0;  // increases seen by the watch
    std::uint64_t cycles = 0, outages = 0, resyncs = 0;
    double lastGoodCycleSeconds = 0;  // Unix time of the last cycle with the line up; 0: none yet
};

// What may be shown of `metrics` now: while no cycles come from the modem (sessionUp false) the
// line's state, its rates and attenuation and the PPP states are not known, whatever the last
// cycle said, and are left out as they are before the first cycle. Both the file and the server
// show this.
LineMetrics KnownNow(const LineMetrics& metrics);

// The figures in the text exposition format, with HELP and TYPE lines. Written for the
// --metrics-file option and the tests; the server on --listen renders its own.
std::string ExpositionText(const LineMetrics& metrics);

// Serves /metrics on an address of this host.
class MetricsServer {
  public:
    virtual ~MetricsServer() = default;
    virtual void Update(const LineMetrics& metrics) = 0;
};

// Parses "127.0.0.1:9100", "localhost:9100", or "9100" for the loopback address; false with a
// message for anything else. Only a numeric IPv4 address (or "localhost", the loopback
// address) is taken, so the server listens on the loopback address unless the user names
// another one.
bool ParseListenAddress(const std::string& text, std::string* host, int* port, std::string* error);

// True when this build has a server for /metrics.
bool MetricsServerAvailable();

// Starts serving on host:port (0: a free port, told in *boundPort when that is not null); null
// with a message when the build has no server or the port cannot be taken.
std::unique_ptr<MetricsServer> StartMetricsServer(const std::string& host, int port,
                                                  std::string* error, int* boundPort = nullptr);

// Writes the exposition to `path` through a file beside it and a rename, as a textfile
// collector expects: a reader never sees half a file.
bool WriteMetricsFile(const std::string& path, const LineMetrics& metrics, std::string* error);

}  // namespace line_watch
