// libFuzzer target: what a client sends the metrics responder as its request
// head, and what the modem's texts become in the exposition it serves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kitctl/http_head_rules.h"
#include "line_watch/metrics.h"
#include "line_watch/metrics_http.h"

namespace {

using namespace line_watch;

// Each line of the exposition is a comment (# HELP, # TYPE) or a sample: a
// name, labels whose values are quoted with only \\, \" and \n escaped, and a
// number.
void CheckExposition(const std::string& text) {
    FUZZ_CHECK(fuzz::IsUtf8(text));
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) continue;
        std::size_t i = 0;
        while (i < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
            ++i;
        FUZZ_CHECK(i > 0);
        if (i < line.size() && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                while (i < line.size() &&
                       (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
                    ++i;
                FUZZ_CHECK(line.compare(i, 2, "=\"") == 0);
                i += 2;
                for (;;) {
                    FUZZ_CHECK(i < line.size());
                    const unsigned char c = static_cast<unsigned char>(line[i]);
                    FUZZ_CHECK(c >= 0x20 && c != 0x7F);
                    if (c == '"') break;
                    if (c == '\\') {
                        FUZZ_CHECK(i + 1 < line.size());
                        FUZZ_CHECK(line[i + 1] == '\\' || line[i + 1] == '"' || line[i + 1] == 'n');
                        ++i;
                    }
                    ++i;
                }
                ++i;  // the closing quote
                if (i < line.size() && line[i] == ',') ++i;
            }
            FUZZ_CHECK(i < line.size());
            ++i;  // '}'
        }
        FUZZ_CHECK(line.compare(i, 1, " ") == 0);
        const std::string number = line.substr(i + 1);
        FUZZ_CHECK(!number.empty());
        FUZZ_CHECK(number.find_first_not_of("0123456789.-+eE") == std::string::npos ||
                   number == "NaN" || number == "+Inf" || number == "-Inf");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string head(reinterpret_cast<const char*>(data), size);
    const int status = MetricsRequestStatus(head);
    FUZZ_CHECK(status == 200 || status == 400 || status == 404 || status == 405);
    FUZZ_CHECK(status == fuzz::ExpectedStatus(head));

    // The modem's state texts, cut from the request, in the exposition.
    LineMetrics metrics;
    metrics.haveCycle = true;
    metrics.lineUp = size % 2 == 0;
    metrics.hasUpstream = metrics.hasDownstream = metrics.hasAttenuation = true;
    metrics.upstreamBytes = static_cast<double>(size) * 125;
    metrics.attenuationDb = -static_cast<double>(size) / 7;
    metrics.pppoaState = head.substr(0, size / 2);
    metrics.pppoeState = head.substr(size / 2);
    metrics.hecTotal = size * 0x9E3779B97F4A7C15ull;
    CheckExposition(ExpositionText(metrics));
    return 0;
}
