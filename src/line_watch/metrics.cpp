// The line's figures for monitoring systems: the Prometheus text exposition.
#include "line_watch/metrics.h"

#include <cstdio>
#include <cstdlib>

#include "line_watch/modem_text.h"

namespace line_watch {

namespace {

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

void Family(std::string* out, const char* name, const char* type, const char* help) {
    *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

LineMetrics KnownNow(const LineMetrics& metrics) {
    LineMetrics m = metrics;
    if (!m.sessionUp) {
        m.haveCycle = false;
        m.hasUpstream = m.hasDownstream = m.hasAttenuation = false;
    }
    return m;
}

std::string ExpositionText(const LineMetrics& metrics) {
    const LineMetrics m = KnownNow(metrics);
    std::string out;
    // What is not known is left out, never shown as 0: the line's state before the first
    // cycle and while the modem is unreachable, the rates while the line is down, the last good
    // cycle before there was one.
    if (m.haveCycle) {
        Family(&out, "tellura_line_up", "gauge", "1 while the ADSL line is up");
        out += "tellura_line_up " + Number(m.lineUp ? 1 : 0) + "\n";
    }
    Family(&out, "tellura_modem_reachable", "gauge",
           "1 while monitoring cycles come from the modem");
    out += "tellura_modem_reachable " + Number(m.sessionUp ? 1 : 0) + "\n";
    if (m.hasUpstream) {
        Family(&out, "tellura_line_upstream_bytes_per_second", "gauge",
               "upstream line rate (8 bits to the byte)");
        out += "tellura_line_upstream_bytes_per_second " + Number(m.upstreamBytes) + "\n";
    }
    if (m.hasDownstream) {
        Family(&out, "tellura_line_downstream_bytes_per_second", "gauge",
               "downstream line rate (8 bits to the byte)");
        out += "tellura_line_downstream_bytes_per_second " + Number(m.downstreamBytes) + "\n";
    }
    if (m.hasAttenuation) {
        Family(&out, "tellura_line_attenuation_decibels", "gauge", "line attenuation");
        out += "tellura_line_attenuation_decibels " + Number(m.attenuationDb) + "\n";
    }
    if (m.haveCycle) {
        Family(&out, "tellura_ppp_connected", "gauge", "1 while the PPP profile is connected");
        out += "tellura_ppp_connected{profile=\"pppoa\",state=\"" +
               modem_text::ForExposition(m.pppoaState) + "\"} " +
               Number(m.pppoaState == "CONNECTED" ? 1 : 0) + "\n";
        out += "tellura_ppp_connected{profile=\"pppoe\",state=\"" +
               modem_text::ForExposition(m.pppoeState) + "\"} " +
               Number(m.pppoeState == "CONNECTED" ? 1 : 0) + "\n";
    }
    Family(&out, "tellura_line_hec_errors_total", "counter", "HEC errors counted while watching");
    out += "tellura_line_hec_errors_total " + Number(static_cast<double>(m.hecTotal)) + "\n";
    Family(&out, "tellura_line_crc_errors_total", "counter", "CRC errors counted while watching");
    out += "tellura_line_crc_errors_total " + Number(static_cast<double>(m.crcTotal)) + "\n";
    Family(&out, "tellura_line_resyncs_total", "counter", "times the ADSL line went down");
    out += "tellura_line_resyncs_total " + Number(static_cast<double>(m.resyncs)) + "\n";
    Family(&out, "tellura_modem_outages_total", "counter", "times the session to the modem ended");
    out += "tellura_modem_outages_total " + Number(static_cast<double>(m.outages)) + "\n";
    Family(&out, "tellura_monitor_cycles_total", "counter", "completed monitoring cycles");
    out += "tellura_monitor_cycles_total " + Number(static_cast<double>(m.cycles)) + "\n";
    if (m.lastGoodCycleSeconds > 0) {
        Family(&out, "tellura_line_last_good_cycle_timestamp_seconds", "gauge",
               "Unix time of the last cycle with the line up");
        out += "tellura_line_last_good_cycle_timestamp_seconds " + Number(m.lastGoodCycleSeconds) +
               "\n";
    }
    return out;
}

bool ParseListenAddress(const std::string& text, std::string* host, int* port, std::string* error) {
    std::size_t colon = text.rfind(':');
    // A port alone listens on the loopback address only; "localhost" names that address.
    std::string full = colon == std::string::npos ? "127.0.0.1:" + text : text;
    if (full.compare(0, 10, "localhost:") == 0) full = "127.0.0.1" + full.substr(9);
    if (colon == std::string::npos) colon = full.rfind(':');
    const std::string bad =
        "--listen takes [ADDRESS:]PORT, e.g. 127.0.0.1:9100, not \"" + text + "\"";
    const std::string address = full.substr(0, colon);
    const std::string portText = full.substr(colon + 1);
    int parts = 0;
    int value = -1;
    bool ok = !address.empty();
    for (std::size_t i = 0; ok && i <= address.size(); ++i) {
        const char c = i < address.size() ? address[i] : '.';
        if (c == '.') {
            ok = value >= 0 && value <= 255;
            ++parts;
            value = -1;
        } else if (c >= '0' && c <= '9' && value < 1000) {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
            ok = false;
        }
    }
    char* end = nullptr;
    const long number = std::strtol(portText.c_str(), &end, 10);
    if (!ok || parts != 4 || portText.empty() || *end != '\0' || number < 1 || number > 65535) {
        *error = bad;
        return false;
    }
    *host = address;
    *port = static_cast<int>(number);
    return true;
}

bool WriteMetricsFile(const std::string& path, const LineMetrics& metrics, std::string* error) {
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + temporary;
        return false;
    }
    const std::string text = ExpositionText(metrics);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    // Renaming over the old file replaces it at once on Linux; where the system refuses to rename
    // onto an existing file, the old one goes first (a reader may then miss one scrape).
    bool moved = written && closed && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (written && closed && !moved) {
        std::remove(path.c_str());
        moved = std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!moved) {
        std::remove(temporary.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace line_watch
