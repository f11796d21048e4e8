// The metrics responder's rules for a request head, written out once more for
// its fuzz targets.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

// The request line's rules, written out once more: three parts split by single
// blanks, no control byte, a target that begins with '/', a version "HTTP/x.y".
inline int ExpectedStatus(const std::string& head) {
    std::string line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return 400;
    }
    std::vector<std::string> parts(1);
    for (const char c : line) {
        if (c == ' ' && parts.size() < 3) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 3) return 400;
    const std::string& method = parts[0];
    const std::string& target = parts[1];
    const std::string& version = parts[2];
    if (method.empty() || target.empty() || target[0] != '/') return 400;
    if (version.size() < 8 || version.compare(0, 5, "HTTP/") != 0) return 400;
    if (version.find(' ') != std::string::npos) return 400;
    if (method != "GET") return 405;
    return target.substr(0, target.find('?')) == "/metrics" ? 200 : 404;
}

// The end of a request head: just past its first empty line (LF LF or LF CR
// LF).
inline std::size_t ExpectedHeadEnd(const std::string& data) {
    const std::size_t lf = data.find("\n\n");
    const std::size_t crlf = data.find("\n\r\n");
    if (lf == std::string::npos && crlf == std::string::npos) return std::string::npos;
    if (crlf == std::string::npos || (lf != std::string::npos && lf < crlf)) return lf + 2;
    return crlf + 3;
}

}  // namespace fuzz
