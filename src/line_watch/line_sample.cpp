// One completed monitoring cycle as the watch sees it: the record's texts read as numbers.
#include "line_watch/line_sample.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace line_watch {

namespace {

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}

bool LeadingNumber(const std::string& text, double* value) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    if (!((*begin >= '0' && *begin <= '9') || *begin == '.' || *begin == '-')) return false;
    char* end = nullptr;
    const double parsed = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

bool LeadingCount(const std::string& text, std::uint64_t* value) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    if (*begin < '0' || *begin > '9') return false;
    char* end = nullptr;
    *value = std::strtoull(begin, &end, 10);
    return end != begin;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

}  // namespace

TimeMs NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TimeMs SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string IsoTime(TimeMs time) {
    std::int64_t days = time / 86400000;
    std::int64_t rest = time % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<long long>(y), m, d, static_cast<int>(rest / 3600000),
                  static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60),
                  static_cast<int>(rest % 1000));
    return text;
}

TimeMs ParseIsoTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail[16] = {0};
    if (text.size() < 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%15s", &y, &mo, &d,
                                        &h, &mi, &s, tail) != 7) {
        return -1;
    }
    int ms = 0;
    const char* p = tail;
    if (*p == '.') {
        ++p;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (digits < 3) ms = ms * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        for (; digits < 3; ++digits) ms *= 10;
    }
    if (std::strcmp(p, "Z") != 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        s > 60) {
        return -1;
    }
    return (DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
            h * 3600 + mi * 60 + s) *
               1000 +
           ms;
}

LineSample SampleFromStatus(const MonitorStatus& status, unsigned long sessionCycle, TimeMs time,
                            TimeMs steady) {
    LineSample sample;
    sample.sessionCycle = sessionCycle;
    sample.time = time;
    sample.steady = steady;
    sample.adslUp = FieldText(status.adslState) == "UP";
    sample.adslMode = FieldText(status.adslMode);
    sample.hasUpstream = LeadingNumber(FieldText(status.upstream), &sample.upstream);
    sample.hasDownstream = LeadingNumber(FieldText(status.downstream), &sample.downstream);
    sample.hasAttenuation = LeadingNumber(FieldText(status.attenuation), &sample.attenuation);
    sample.hasHec = LeadingCount(FieldText(status.hecCounter), &sample.hec);
    sample.hasCrc = LeadingCount(FieldText(status.crcCounter), &sample.crc);
    sample.unreadable = !sample.adslUp && ((sample.hasUpstream && sample.upstream > 0) ||
                                           (sample.hasDownstream && sample.downstream > 0));
    sample.pppoaState = FieldText(status.pppoaState);
    sample.pppoeState = FieldText(status.pppoeState);
    sample.pppoaRestart[0] = FieldText(status.pppoaRestart1);
    sample.pppoaRestart[1] = FieldText(status.pppoaRestart2);
    sample.pppoaInterface[0] = FieldText(status.pppoaInterface1);
    sample.pppoaInterface[1] = FieldText(status.pppoaInterface2);
    sample.pppoaInterface[2] = FieldText(status.pppoaInterface3);
    sample.pppoeRestart[0] = FieldText(status.pppoeRestart1);
    sample.pppoeRestart[1] = FieldText(status.pppoeRestart2);
    sample.pppoeInterface[0] = FieldText(status.pppoeInterface1);
    sample.pppoeInterface[1] = FieldText(status.pppoeInterface2);
    sample.pppoeInterface[2] = FieldText(status.pppoeInterface3);
    return sample;
}

}  // namespace line_watch
