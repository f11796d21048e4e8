// /metrics served by prometheus-cpp: its registry holds the families, its exposer answers HTTP.
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "modem_text.h"
#include "watch/metrics.h"

namespace kitctl {
namespace watch {

namespace {

// The metric pointers are borrowed from the registry, which owns the families and their series, so
// they hold as long as registry_ does. Update writes through them on the caller's thread while the
// exposer's threads collect the same registry for scrapes; the library's metrics allow that.
class PrometheusServer : public MetricsServer {
  public:
    // Two threads, and two seconds for a request: a client that connects and says nothing
    // would otherwise hold the only thread for the server's default of half a minute, and every
    // scrape meanwhile would fail.
    explicit PrometheusServer(const std::string& bind)
        : exposer_(std::vector<std::string>{"listening_ports", bind, "num_threads", "2",
                                            "request_timeout_ms", "2000"}),
          registry_(std::make_shared<prometheus::Registry>()) {
        // This helper gives back the family and not a gauge, because the PPP family needs labelled
        // series of its own. The other gauges add their one series without labels at once.
        auto gauge = [this](const char* name,
                            const char* help) -> prometheus::Family<prometheus::Gauge>& {
            return prometheus::BuildGauge().Name(name).Help(help).Register(*registry_);
        };
        auto counter = [this](const char* name, const char* help) -> prometheus::Counter& {
            return prometheus::BuildCounter().Name(name).Help(help).Register(*registry_).Add({});
        };
        lineUp_ = &gauge("tellura_line_up", "1 while the ADSL line is up").Add({});
        reachable_ =
            &gauge("tellura_modem_reachable", "1 while monitoring cycles come from the modem")
                 .Add({});
        upstream_ = &gauge("tellura_line_upstream_bytes_per_second",
                           "upstream line rate (8 bits to the byte)")
                         .Add({});
        downstream_ = &gauge("tellura_line_downstream_bytes_per_second",
                             "downstream line rate (8 bits to the byte)")
                           .Add({});
        attenuation_ = &gauge("tellura_line_attenuation_decibels", "line attenuation").Add({});
        // No series is added yet: the profile's state is part of the labels, so SetPpp adds the
        // series when the first Update brings a state.
        ppp_ = &gauge("tellura_ppp_connected", "1 while the PPP profile is connected");
        lastGood_ = &gauge("tellura_line_last_good_cycle_timestamp_seconds",
                           "Unix time of the last cycle with the line up")
                         .Add({});
        hec_ = &counter("tellura_line_hec_errors_total", "HEC errors counted while watching");
        crc_ = &counter("tellura_line_crc_errors_total", "CRC errors counted while watching");
        resyncs_ = &counter("tellura_line_resyncs_total", "times the ADSL line went down");
        outages_ = &counter("tellura_modem_outages_total", "times the session to the modem ended");
        cycles_ = &counter("tellura_monitor_cycles_total", "completed monitoring cycles");
        // The exposer has been listening since the initializer list. Registering the registry last
        // means that no scrape sees a half-built set of families.
        exposer_.RegisterCollectable(registry_);
    }

    void Update(const LineMetrics& m) override {
        lineUp_->Set(m.lineUp ? 1 : 0);
        reachable_->Set(m.sessionUp ? 1 : 0);
        // A figure that is missing leaves its gauge at the value set before, or at zero if there
        // was none yet.
        if (m.hasUpstream) upstream_->Set(m.upstreamBytes);
        if (m.hasDownstream) downstream_->Set(m.downstreamBytes);
        if (m.hasAttenuation) attenuation_->Set(m.attenuationDb);
        SetPpp("pppoa", m.pppoaState, &pppoa_, &pppoaState_);
        SetPpp("pppoe", m.pppoeState, &pppoe_, &pppoeState_);
        lastGood_->Set(m.lastGoodCycleSeconds);
        // The watch's totals only grow; the counters follow them.
        Follow(hec_, static_cast<double>(m.hecTotal));
        Follow(crc_, static_cast<double>(m.crcTotal));
        Follow(resyncs_, static_cast<double>(m.resyncs));
        Follow(outages_, static_cast<double>(m.outages));
        Follow(cycles_, static_cast<double>(m.cycles));
    }

  private:
    // A Prometheus counter can be raised but not set, so the difference is added: with the counter
    // at 9 and a total of 12 it grows by 3. An equal or lower total changes nothing.
    static void Follow(prometheus::Counter* counter, double total) {
        const double now = counter->Value();
        if (total > now) counter->Increment(total - now);
    }

    // One series per profile, labelled with the state it is in now.
    void SetPpp(const char* profile, const std::string& state, prometheus::Gauge** series,
                std::string* shownState) {
        // The comparison uses the raw state, which is why the raw text and not its label form is
        // stored in shownState. An unchanged state keeps its series.
        if (*series != nullptr && *shownState == state) {
            (*series)->Set(state == "CONNECTED" ? 1 : 0);
            return;
        }
        // The state is a label, so a new state means a new series. The old one has to go first, or
        // a scrape would show the profile in two states at once. Remove also ends the life of the
        // gauge behind *series, so the pointer must be replaced before it is used again.
        if (*series != nullptr) ppp_->Remove(*series);
        *series = &ppp_->Add({{"profile", profile}, {"state", modem_text::LabelText(state)}});
        (*series)->Set(state == "CONNECTED" ? 1 : 0);
        *shownState = state;
    }

    // Declared first and so built first: when the address cannot be bound, the exposer's
    // constructor throws before any metric is set up.
    prometheus::Exposer exposer_;
    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Gauge* lineUp_ = nullptr;
    prometheus::Gauge* reachable_ = nullptr;
    prometheus::Gauge* upstream_ = nullptr;
    prometheus::Gauge* downstream_ = nullptr;
    prometheus::Gauge* attenuation_ = nullptr;
    prometheus::Gauge* lastGood_ = nullptr;
    prometheus::Family<prometheus::Gauge>* ppp_ = nullptr;
    // Null until the first SetPpp for the profile. The null test there makes even an empty first
    // state get its series.
    prometheus::Gauge* pppoa_ = nullptr;
    prometheus::Gauge* pppoe_ = nullptr;
    std::string pppoaState_, pppoeState_;
    prometheus::Counter* hec_ = nullptr;
    prometheus::Counter* crc_ = nullptr;
    prometheus::Counter* resyncs_ = nullptr;
    prometheus::Counter* outages_ = nullptr;
    prometheus::Counter* cycles_ = nullptr;
};

}  // namespace

bool MetricsServerAvailable() {
    return true;
}

std::unique_ptr<MetricsServer> StartMetricsServer(const std::string& host, int port,
                                                  std::string* error) {
    // The library reports a failed start by an exception; it is turned into the null and message
    // that the callers of this interface expect.
    try {
        return std::unique_ptr<MetricsServer>(
            new PrometheusServer(host + ":" + std::to_string(port)));
    } catch (const std::exception& e) {
        *error =
            "cannot serve metrics on " + host + ":" + std::to_string(port) + " (" + e.what() + ")";
        return nullptr;
    }
}

}  // namespace watch
}  // namespace kitctl
