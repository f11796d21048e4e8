// `kitctl report --svg`: the history drawn as an SVG plot.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "line_watch/modem_text.h"
#include "line_watch/report.h"

namespace line_watch {

namespace {

std::string ShortTime(TimeMs time, bool withSeconds) {
    // "12-15 07:30" or "07:30:05" from "2026-12-15T07:30:05.000Z".
    const std::string iso = IsoTime(time);
    // The offsets count on a year of four digits: the month starts at 5 and the hour at 11.
    return withSeconds ? iso.substr(11, 8) : iso.substr(5, 5) + " " + iso.substr(11, 5);
}

}  // namespace

// Cycles are first gathered into buckets, the buckets set the axis scales, and then the SVG is
// written from back to front: shading, grid, time axis, curves, error bars. SVG paints later
// elements over earlier ones, so moving a step changes what covers what.
std::string PlotSvg(const HistoryData& data, const std::string& title) {
    const int width = 960, height = 660;
    const int left = 78, right = 24, top = 70;
    const int plotW = width - left - right;
    // Three panels: rates, attenuation, errors.
    struct Panel {
        // The top edge and the height in pixels; y grows downwards in SVG.
        int y, h;
        const char* label;
    };
    // The panels span 70 to 310, 340 to 460 and 490 to 610, which leaves 50 pixels of the height
    // below the last one for the time axis.
    const Panel panels[3] = {{top, 240, "Rate (kbit/s)"},
                             {top + 270, 120, "Attenuation (dB)"},
                             {top + 420, 120, "Errors per bucket"}};
    TimeMs t0 = data.first, t1 = data.last;
    // A history of a single moment, or one that ends before it starts, is drawn as one second, so
    // that span is never zero where it divides.
    if (t1 <= t0) t1 = t0 + 1000;
    const double span = static_cast<double>(t1 - t0);
    // Halfway through the history is x = 78 + 858 / 2 = 507. Times outside t0 to t1 are not
    // clamped here.
    auto xOf = [&](TimeMs t) { return left + plotW * static_cast<double>(t - t0) / span; };

    // Buckets of one pixel column or more: means of the rates, sums of the errors.
    const int buckets = std::max(1, plotW / 2);
    struct Bucket {
        double up = 0, down = 0, att = 0;
        int nUp = 0, nDown = 0, nAtt = 0;
        std::uint64_t hec = 0, crc = 0;
    };
    // 429 buckets, each two pixels wide, however many cycles the history holds.
    std::vector<Bucket> b(static_cast<std::size_t>(buckets));
    // The attenuation limits start crossed, so that the first mean replaces both; still crossed
    // after the loop, they tell that there was no reading.
    double maxRate = 0, minAtt = 1e9, maxAtt = -1e9;
    std::uint64_t maxErr = 0;
    for (const ReportPoint& p : data.cycles) {
        int i = static_cast<int>(static_cast<double>(p.time - t0) / span * buckets);
        // A cycle at t1 itself gives index 429, one past the end, and a clock set back can put a
        // cycle before t0; both go to the nearest bucket.
        i = std::max(0, std::min(buckets - 1, i));
        Bucket& k = b[static_cast<std::size_t>(i)];
        if (p.up && p.upstream >= 0) {
            k.up += p.upstream;
            ++k.nUp;
        }
        if (p.up && p.downstream >= 0) {
            k.down += p.downstream;
            ++k.nDown;
        }
        // Attenuation is taken from each cycle that has a reading, whether the line is up or not;
        // Summarize takes it from up cycles only.
        if (p.attenuation >= 0) {
            k.att += p.attenuation;
            ++k.nAtt;
        }
        k.hec = SaturatingSum(k.hec, p.hecDelta);
        k.crc = SaturatingSum(k.crc, p.crcDelta);
    }
    // The scales follow the bucket means, which are what is drawn, not single readings. For the
    // errors the higher of the two sums counts, as their bars stand side by side and are not
    // stacked.
    for (const Bucket& k : b) {
        if (k.nUp) maxRate = std::max(maxRate, k.up / k.nUp);
        if (k.nDown) maxRate = std::max(maxRate, k.down / k.nDown);
        if (k.nAtt) {
            minAtt = std::min(minAtt, k.att / k.nAtt);
            maxAtt = std::max(maxAtt, k.att / k.nAtt);
        }
        maxErr = std::max(maxErr, std::max(k.hec, k.crc));
    }
    // Axis tops of four readable steps.
    auto niceTop = [](double value) {
        // The logarithm below needs a value above zero. An empty series gets a quarter of 0.25 and
        // so a top of 1, which also keeps the later divisions by the top valid.
        const double quarter = value <= 0 ? 0.25 : value / 4;
        const double magnitude = std::pow(10.0, std::floor(std::log10(quarter)));
        // The quarter is rounded up to 1, 2, 2.5, 5 or 10 times its power of ten. For 8400 the
        // quarter is 2100 and the magnitude 1000, so the step is 2500 and the top 10000.
        for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
            if (quarter <= step * magnitude) return 4 * step * magnitude;
        }
        // Catches a quarter that rounding in log10 or pow leaves just above ten times the
        // magnitude.
        return 40 * magnitude;
    };
    // Five percent of headroom keeps the highest rate off the frame.
    const double rateTop = niceTop(maxRate * 1.05);
    // Without readings the axis runs from -1 to 3 and no curve is drawn.
    if (minAtt > maxAtt) minAtt = maxAtt = 0;
    // Whole decibels on every one of the four grid lines.
    const double attBottom = std::floor(minAtt - 1);
    // The height is rounded up to a multiple of 4. Means from 21.3 to 24.8 give a bottom of 20 and
    // a needed top of 26, so the axis ends at 28 with lines every 2 dB.
    const double attTop = attBottom + 4 * std::ceil((std::ceil(maxAtt + 1) - attBottom) / 4);
    const double errTop = niceTop(static_cast<double>(maxErr));

    std::string svg;
    // Shared by the lambdas below, so each formatted piece must be appended to its string before
    // the next one is formatted.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
                  width, height, width, height);
    svg += buf;
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    const std::string safeTitle = modem_text::NameForSvg(title);
    // The title may have any length, so it is appended directly; through buf it would be cut at
    // 511 characters.
    svg += "<text x=\"" + std::to_string(left) +
           "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" + safeTitle + "</text>\n";
    // Legend.
    struct Key {
        const char* label;
        const char* color;
        bool area;
    };
    // The colors are repeated as literals in the shade, series and error bar code; change them in
    // both places.
    const Key keys[] = {{"downstream", "#1f77b4", false},  {"upstream", "#2ca02c", false},
                        {"attenuation", "#9467bd", false}, {"CRC errors", "#d62728", true},
                        {"HEC errors", "#ff7f0e", true},   {"outage", "#999999", true},
                        {"line down", "#f4a6a6", true},    {"not watched", "#e8e3c8", true}};
    int kx = left;
    for (const Key& k : keys) {
        if (k.area) {
            std::snprintf(buf, sizeof buf,
                          "<rect x=\"%d\" y=\"38\" width=\"14\" height=\"10\" fill=\"%s\"/>", kx,
                          k.color);
        } else {
            std::snprintf(buf, sizeof buf,
                          "<line x1=\"%d\" y1=\"43\" x2=\"%d\" y2=\"43\" stroke=\"%s\" "
                          "stroke-width=\"2\"/>",
                          kx, kx + 14, k.color);
        }
        svg += buf;
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"48\">%s</text>\n", kx + 18, k.label);
        svg += buf;
        // The width of the text is not known here, so 7 pixels a character are reckoned:
        // "downstream" takes 30 + 70, which puts the next key at x = 178.
        kx += 30 + static_cast<int>(std::string(k.label).size()) * 7;
    }
    auto shade = [&](const std::vector<ReportSpan>& spans, const char* color, const char* opacity) {
        for (const ReportSpan& s : spans) {
            // At least one pixel wide, so that a short outage still shows and a span whose end
            // lies before its start gets no negative width.
            const double x0 = xOf(s.start), x1 = std::max(xOf(s.end), x0 + 1.0);
            for (const Panel& p : panels) {
                std::snprintf(buf, sizeof buf,
                              "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\" "
                              "fill-opacity=\"%s\"/>\n",
                              x0, p.y, x1 - x0, p.h, color, opacity);
                svg += buf;
            }
        }
    };
    // The opaque gaps go first and the translucent outages last, so that an outage inside a down
    // period leaves both visible.
    shade(data.gaps, "#e8e3c8", "1");
    shade(data.downs, "#f4a6a6", "0.7");
    shade(data.outages, "#999999", "0.55");
    // Frames, value axes and grid lines.
    auto axis = [&](const Panel& p, double bottom, double topValue, int decimals) {
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" "
                      "stroke=\"#333\"/>\n",
                      left, p.y, plotW, p.h);
        svg += buf;
        for (int i = 0; i <= 4; ++i) {
            const double v = bottom + (topValue - bottom) * i / 4.0;
            // Subtracted from the bottom edge because y grows downwards: the first line above the
            // bottom of the rate panel is at 70 + 240 - 60 = 250.
            const double y = p.y + p.h - p.h * i / 4.0;
            std::snprintf(buf, sizeof buf,
                          "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                          "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%.*f</text>\n",
                          left, y, left + plotW, y, left - 6, y + 4, decimals, v);
            svg += buf;
        }
        std::snprintf(buf, sizeof buf,
                      "<text transform=\"translate(16,%d) rotate(-90)\" text-anchor=\"middle\">%s"
                      "</text>\n",
                      p.y + p.h / 2, p.label);
        svg += buf;
    };
    axis(panels[0], 0, rateTop, 0);
    axis(panels[1], attBottom, attTop, 1);
    axis(panels[2], 0, errTop, 0);
    // Time axis below the last panel: ticks at whole steps of UTC time, at most eight.
    const TimeMs steps[] = {1000,     2000,     5000,     10000,    15000,     30000,    60000,
                            120000,   300000,   600000,   900000,   1800000,   3600000,  7200000,
                            10800000, 21600000, 43200000, 86400000, 172800000, 604800000};
    // Beyond the table (a history spanning years) the step is a whole number of weeks.
    const TimeMs week = steps[sizeof steps / sizeof steps[0] - 1];
    // 3650 days give 74 + 1 = 75 weeks, and so at most seven ticks.
    TimeMs step = ((t1 - t0) / 7 / week + 1) * week;
    for (const TimeMs candidate : steps) {
        // A quotient of 7 or less means the range is shorter than eight steps. For 24 hours, 3
        // hours give 8 and are refused, so 6 hours are taken.
        if ((t1 - t0) / candidate <= 7) {
            step = candidate;
            break;
        }
    }
    const bool seconds = step < 60000;
    const bool days = step >= 86400000;
    const Panel& last = panels[2];
    // Starts at the first multiple of the step not before t0: 12345 with a step of 5000 starts at
    // 15000.
    for (TimeMs t = (t0 + step - 1) / step * step; t <= t1; t += step) {
        const double x = xOf(t);
        const std::string label = days ? IsoTime(t).substr(0, 10) : ShortTime(t, seconds);
        // Within 40 pixels of either side the label is drawn inwards from its tick, so that it
        // does not stick out of the plot.
        const char* anchor = x < left + 40 ? "start" : x > left + plotW - 40 ? "end" : "middle";
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#333\"/>"
                      "<text x=\"%.1f\" y=\"%d\" text-anchor=\"%s\">%s</text>\n",
                      x, last.y + last.h, x, last.y + last.h + 5, x, last.y + last.h + 19, anchor,
                      label.c_str());
        svg += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">Time (UTC)</text>\n",
                  left + plotW / 2, last.y + last.h + 40);
    svg += buf;
    // Lines: one polyline per run of buckets with values.
    auto series = [&](const Panel& p, double bottom, double topValue, const char* color,
                      double Bucket::*sum, int Bucket::*n) {
        std::string points;
        int count = 0;
        double lastX = 0, lastY = 0;
        auto flush = [&] {
            if (count == 1) {
                // A lone value still shows, as a dot.
                std::snprintf(buf, sizeof buf,
                              "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"%s\"/>\n", lastX,
                              lastY, color);
                svg += buf;
            } else if (count > 1) {
                svg += std::string("<polyline fill=\"none\" stroke=\"") + color +
                       "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
            }
            points.clear();
            count = 0;
        };
        // The line is broken where an outage, a down period or a gap lies between two values.
        auto broken = [&](TimeMs from, TimeMs to) {
            for (const std::vector<ReportSpan>* spans : {&data.outages, &data.downs, &data.gaps}) {
                for (const ReportSpan& s : *spans) {
                    // Strict comparisons: for values at 100 and 200, a span from 200 to 300 only
                    // touches and does not break the line.
                    if (s.start < to && s.end > from) return true;
                }
            }
            return false;
        };
        TimeMs lastTime = 0;
        for (int i = 0; i < buckets; ++i) {
            const Bucket& k = b[static_cast<std::size_t>(i)];
            // An empty bucket alone does not break the line; its neighbors are joined across it,
            // so that cycles further apart than a bucket still make a curve.
            if (k.*n == 0) continue;
            // The middle of the bucket, as for lastX below, so that the test for a break looks at
            // the times where the points are drawn.
            const TimeMs time = t0 + static_cast<TimeMs>(span * (i + 0.5) / buckets);
            // This must come before lastX and lastY are set anew, as flush draws a lone dot from
            // them.
            if (count > 0 && broken(lastTime, time)) flush();
            const double v = k.*sum / k.*n;
            lastX = left + plotW * (i + 0.5) / buckets;
            lastY = p.y + p.h - p.h * (v - bottom) / (topValue - bottom);
            std::snprintf(buf, sizeof buf, "%.1f,%.1f ", lastX, lastY);
            points += buf;
            ++count;
            lastTime = time;
        }
        // Writes the last run, which no break has ended.
        flush();
    };
    series(panels[0], 0, rateTop, "#1f77b4", &Bucket::down, &Bucket::nDown);
    series(panels[0], 0, rateTop, "#2ca02c", &Bucket::up, &Bucket::nUp);
    series(panels[1], attBottom, attTop, "#9467bd", &Bucket::att, &Bucket::nAtt);
    // Error bars: CRC and HEC side by side in each bucket.
    const double barW = std::max(1.0, plotW / static_cast<double>(buckets) / 2.0 - 0.5);
    for (int i = 0; i < buckets; ++i) {
        const Bucket& k = b[static_cast<std::size_t>(i)];
        const double x = left + plotW * static_cast<double>(i) / buckets;
        const std::uint64_t values[2] = {k.crc, k.hec};
        const char* colors[2] = {"#d62728", "#ff7f0e"};
        for (int j = 0; j < 2; ++j) {
            if (values[j] == 0) continue;
            // errTop is not below the largest sum and never zero, so a bar stays within its panel.
            const double h = last.h * static_cast<double>(values[j]) / errTop;
            std::snprintf(
                buf, sizeof buf,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                x + j * barW, last.y + last.h - h, barW, h, colors[j]);
            svg += buf;
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace line_watch
