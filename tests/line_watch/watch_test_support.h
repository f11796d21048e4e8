// What the line watch's tests share: recorded cycles as status records, and small readers of
// what the watch wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "line_watch/cycle_tracker.h"
#include "line_watch/line_sample.h"
#include "tallyr.h"

namespace line_watch {

// One recorded cycle: the record's texts as the modem gave them.
struct Recorded {
    TimeMs time;
    const char* adsl;
    const char* down;
    const char* hec;
    const char* crc;
    const char* pppoa = "NOTCONFIGURED";
};

inline MonitorStatus StatusOf(const Recorded& r) {
    MonitorStatus s;
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.adslState, r.adsl, sizeof s.adslState - 1);
    // A line that is down shows no rates (the modem's "--").
    std::strncpy(s.upstream, r.down[0] != '\0' && r.down[0] != '-' ? "1024" : "--",
                 sizeof s.upstream - 1);
    std::strncpy(s.downstream, r.down, sizeof s.downstream - 1);
    std::strncpy(s.attenuation, "32.5", sizeof s.attenuation - 1);
    std::strncpy(s.hecCounter, r.hec, sizeof s.hecCounter - 1);
    std::strncpy(s.crcCounter, r.crc, sizeof s.crcCounter - 1);
    std::strncpy(s.pppoaState, r.pppoa, sizeof s.pppoaState - 1);
    std::strncpy(s.pppoeState, "NOTCONFIGURED", sizeof s.pppoeState - 1);
    return s;
}

inline std::vector<std::string> Kinds(const std::vector<WatchEvent>& events) {
    std::vector<std::string> kinds;
    for (const WatchEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

inline std::string TempPath(const char* name) {
    return ::testing::TempDir() + name;
}

inline std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// True when `text` is well-formed UTF-8.
inline bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// A cycle of a recorded line, at `time` on both clocks.
inline LineSample SampleAt(TimeMs time, const char* adsl, const char* down, const char* hec,
                           const char* crc, unsigned long sessionCycle) {
    return SampleFromStatus(StatusOf({time, adsl, down, hec, crc}), sessionCycle, time, time);
}

}  // namespace line_watch
