// Reads the trace log back, dump lines included, to prove that no secret reached it.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace confyr_test {

// Each entry's bytes, rebuilt from the hexadecimal columns of its dump lines, so that a secret
// cut across two dump lines is still found; the file's own text comes first.
inline std::vector<std::string> TraceTexts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::vector<std::string> texts{whole.str()};
    std::istringstream lines(whole.str());
    std::string line;
    std::string entry;
    while (std::getline(lines, line)) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            texts.push_back(entry);  // a time stamp begins the next entry
            entry.clear();
            continue;
        }
        if (line.size() < 52 || line.compare(0, 2, "  ") != 0) continue;
        // Columns: two spaces, then 16 times "xx" with separators, 50 characters in all.
        std::istringstream columns(line.substr(2, 50));
        std::string token;
        while (columns >> token) {
            if (token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
                std::isxdigit(static_cast<unsigned char>(token[1]))) {
                entry.push_back(static_cast<char>(std::stoi(token, nullptr, 16)));
            }
        }
    }
    texts.push_back(entry);
    return texts;
}

// The secrets of `secrets` that appear anywhere in the trace at `path`.
inline std::vector<std::string> SecretsInTrace(const std::string& path,
                                               const std::vector<std::string>& secrets) {
    std::vector<std::string> found;
    const std::vector<std::string> texts = TraceTexts(path);
    for (const std::string& secret : secrets) {
        for (const std::string& text : texts) {
            if (!secret.empty() && text.find(secret) != std::string::npos) {
                found.push_back(secret);
                break;
            }
        }
    }
    return found;
}

}  // namespace confyr_test
