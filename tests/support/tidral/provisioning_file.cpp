// The check Tidral makes of a provisioning file: readable, and INI-style.
#include "provisioning_file.h"

#include <fstream>
#include <sstream>

#include "tidral.h"

namespace tidral {
namespace {

// Strips blanks, tabs and the carriage return that getline leaves at the end of a CRLF line; a
// line of nothing else gives an empty text.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

int CheckProvisioningText(const std::string& text) {
    // An empty text is refused before the loop, and so is a text with a NUL byte, which marks
    // binary contents.
    if (text.empty() || text.find('\0') != std::string::npos) return TIDRAL_NOT_INI;
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']' || trimmed.size() < 3) return TIDRAL_NOT_INI;
            inSection = true;
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        // The key is the trimmed part before the first "=", so "=x" is refused, while "a=" and
        // "a=b=c" pass.
        if (!inSection || equals == std::string::npos || Trim(trimmed.substr(0, equals)).empty()) {
            return TIDRAL_NOT_INI;
        }
    }
    return inSection ? TIDRAL_OK : TIDRAL_NOT_INI;
}

int CheckProvisioningFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return TIDRAL_UNREADABLE;
    std::string text;
    char buffer[4096];
    // The last block is usually short: read then fails, but gcount still tells how many bytes
    // arrived, and they must be kept.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxFileBytes) return TIDRAL_NOT_INI;
    }
    // A folder opens on some systems but reads nothing and fails.
    if (file.bad() || (!file.eof() && file.fail())) return TIDRAL_UNREADABLE;
    return CheckProvisioningText(text);
}

}  // namespace tidral
