// /metrics on Linux: prometheus-cpp's registry holds the families and its text serializer
// renders them; the kit's own responder (metrics_http.h) answers HTTP, serving connections
// side by side, which the exposer's fixed pool of threads did not.
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "line_watch/metrics.h"
#include "line_watch/metrics_http.h"
#include "line_watch/modem_text.h"

namespace line_watch {

namespace {

// Update turns each LineMetrics into series in a shared prometheus registry, and a scrape,
// arriving on one of the responder's connection threads, collects that registry and renders it as
// text. The registry and its metrics do their own locking, so the two sides need no mutex here.
// The cached series pointers and state strings have none, so calls to Update must not overlap.
// Values are set one by one, so a scrape during an update can mix figures of two cycles.
class PrometheusServer : public MetricsServer {
  public:
    PrometheusServer() : registry_(std::make_shared<prometheus::Registry>()) {
        // Registers the family alone, without a series, so a gauge has no sample until its value
        // is known.
        auto gauge = [this](const char* name,
                            const char* help) -> prometheus::Family<prometheus::Gauge>* {
            return &prometheus::BuildGauge().Name(name).Help(help).Register(*registry_);
        };
        // Adds the unlabelled series at once, so each counter is exposed as 0 before the first
        // Update.
        auto counter = [this](const char* name, const char* help) -> prometheus::Counter& {
            return prometheus::BuildCounter().Name(name).Help(help).Register(*registry_).Add({});
        };
        lineUp_.family = gauge("tellura_line_up", "1 while the ADSL line is up");
        // Reachability is known at any time, so this gauge has its series from the start and reads
        // 0 until Update says otherwise.
        reachable_ =
            &gauge("tellura_modem_reachable", "1 while monitoring cycles come from the modem")
                 ->Add({});
        upstream_.family = gauge("tellura_line_upstream_bytes_per_second",
                                 "upstream line rate (8 bits to the byte)");
        downstream_.family = gauge("tellura_line_downstream_bytes_per_second",
                                   "downstream line rate (8 bits to the byte)");
        attenuation_.family = gauge("tellura_line_attenuation_decibels", "line attenuation");
        ppp_ = gauge("tellura_ppp_connected", "1 while the PPP profile is connected");
        lastGood_.family = gauge("tellura_line_last_good_cycle_timestamp_seconds",
                                 "Unix time of the last cycle with the line up");
        hec_ = &counter("tellura_line_hec_errors_total", "HEC errors counted while watching");
        crc_ = &counter("tellura_line_crc_errors_total", "CRC errors counted while watching");
        resyncs_ = &counter("tellura_line_resyncs_total", "times the ADSL line went down");
        outages_ = &counter("tellura_modem_outages_total", "times the session to the modem ended");
        cycles_ = &counter("tellura_monitor_cycles_total", "completed monitoring cycles");
    }

    // Requests can be answered before this returns, so the constructor must have registered
    // everything first. The callback renders the registry afresh for each request to /metrics.
    bool Start(const std::string& host, int port, std::string* error, int* boundPort) {
        // Two seconds for a request head: a scraper sends it at once.
        responder_ = MetricsResponder::Start(
            host, port, 2000,
            [this] { return prometheus::TextSerializer().Serialize(registry_->Collect()); }, error,
            boundPort);
        return responder_ != nullptr;
    }

    // Ending the responder joins its threads, which may still be inside the callback reading
    // registry_.
    ~PrometheusServer() override { responder_.reset(); }

    // Unknown values are left out, as the metrics file leaves them out (see LineMetrics).
    void Update(const LineMetrics& metrics) override {
        const LineMetrics m = KnownNow(metrics);
        // A line that is down shows 0, while an unknown state has no series at all.
        lineUp_.Show(m.haveCycle, m.lineUp ? 1 : 0);
        reachable_->Set(m.sessionUp ? 1 : 0);
        upstream_.Show(m.hasUpstream, m.upstreamBytes);
        downstream_.Show(m.hasDownstream, m.downstreamBytes);
        attenuation_.Show(m.hasAttenuation, m.attenuationDb);
        SetPpp("pppoa", m.haveCycle, m.pppoaState, &pppoa_, &pppoaState_);
        SetPpp("pppoe", m.haveCycle, m.pppoeState, &pppoe_, &pppoeState_);
        lastGood_.Show(m.lastGoodCycleSeconds > 0, m.lastGoodCycleSeconds);
        // The watch's totals only grow; the counters follow them.
        Follow(hec_, static_cast<double>(m.hecTotal));
        Follow(crc_, static_cast<double>(m.crcTotal));
        Follow(resyncs_, static_cast<double>(m.resyncs));
        Follow(outages_, static_cast<double>(m.outages));
        Follow(cycles_, static_cast<double>(m.cycles));
    }

  private:
    // A gauge without labels that is present only while its value is known.
    struct Optional {
        prometheus::Family<prometheus::Gauge>* family = nullptr;
        prometheus::Gauge* gauge = nullptr;
        // Remove destroys the gauge, so the pointer is cleared with it and the next known value
        // adds a new one. family must be set before the first call.
        void Show(bool known, double value) {
            if (!known) {
                if (gauge != nullptr) family->Remove(gauge);
                gauge = nullptr;
                return;
            }
            if (gauge == nullptr) gauge = &family->Add({});
            gauge->Set(value);
        }
    };

    // A prometheus counter can only be incremented, so the difference is added: with the counter
    // at 9 and a total of 12, it grows by 3. An equal or lower total changes nothing.
    static void Follow(prometheus::Counter* counter, double total) {
        const double now = counter->Value();
        if (total > now) counter->Increment(total - now);
    }

    // One series per profile, labelled with the state it is in now.
    void SetPpp(const char* profile, bool known, const std::string& state,
                prometheus::Gauge** series, std::string* shownState) {
        // Labels are fixed once a series is added, so a new state needs a new series. Going from
        // CONNECTED to another state removes the old series before adding one with value 0, and a
        // profile never shows two states at once.
        if (*series != nullptr && (!known || *shownState != state)) {
            ppp_->Remove(*series);
            *series = nullptr;
        }
        // shownState keeps its old text here, which does no harm because it is compared only while
        // a series exists.
        if (!known) return;
        // LabelText only makes the bytes printable UTF-8; quotes and backslashes are left to the
        // serializer, which escapes label values itself.
        if (*series == nullptr) {
            *series = &ppp_->Add({{"profile", profile}, {"state", modem_text::LabelText(state)}});
            *shownState = state;
        }
        (*series)->Set(state == "CONNECTED" ? 1 : 0);
    }

    std::shared_ptr<prometheus::Registry> registry_;
    Optional lineUp_, upstream_, downstream_, attenuation_, lastGood_;
    // The registry owns the series and families behind these raw pointers, so they are never
    // deleted here.
    prometheus::Gauge* reachable_ = nullptr;
    prometheus::Family<prometheus::Gauge>* ppp_ = nullptr;
    prometheus::Gauge* pppoa_ = nullptr;
    prometheus::Gauge* pppoe_ = nullptr;
    // The modem's own bytes, before LabelText, so that they compare directly with the next state.
    std::string pppoaState_, pppoeState_;
    prometheus::Counter* hec_ = nullptr;
    prometheus::Counter* crc_ = nullptr;
    prometheus::Counter* resyncs_ = nullptr;
    prometheus::Counter* outages_ = nullptr;
    prometheus::Counter* cycles_ = nullptr;
    std::unique_ptr<MetricsResponder> responder_;  // last: it ends before what it serves
};

}  // namespace

bool MetricsServerAvailable() {
    return true;
}

std::unique_ptr<MetricsServer> StartMetricsServer(const std::string& host, int port,
                                                  std::string* error, int* boundPort) {
    // Registration and thread creation report failure by throwing; callers get null and a message
    // instead, just as when Start returns false with *error already filled.
    try {
        std::unique_ptr<PrometheusServer> server(new PrometheusServer);
        if (!server->Start(host, port, error, boundPort)) return nullptr;
        return std::unique_ptr<MetricsServer>(server.release());
    } catch (const std::exception& e) {
        *error =
            "cannot serve metrics on " + host + ":" + std::to_string(port) + " (" + e.what() + ")";
        return nullptr;
    }
}

}  // namespace line_watch
