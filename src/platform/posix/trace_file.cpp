// Trace-log file facilities on Linux: O_APPEND writes, the environment's locale, localtime_r.
#include "platform/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

bool AppendWholeEntry(const std::string& path, const void* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // O_APPEND makes each write land at the end atomically; a regular file takes the whole
    // buffer in one call, a short write would only come from a full disk.
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // A full disk or a failing device: the entry was not written, and the caller is told so.
    const bool closed = ::close(fd) == 0;
    return left == 0 && closed;
}

const char* TextLineEnd() {
    return "\n";
}

int UserDefaultLocaleId() {
    // The same precedence as setlocale(LC_TIME, ""): LC_ALL, then LC_TIME, then LANG.
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    if (name == nullptr) return 0x0409;
    struct Entry {
        const char* prefix;
        int lcid;
    };
    static const Entry kTable[] = {
        {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr", 0x040C},
        {"en_GB", 0x0809}, {"en", 0x0409},    {"es", 0x0C0A},    {"pt_BR", 0x0416}, {"pt", 0x0816},
        {"nl", 0x0413},    {"de", 0x0407},    {"pl", 0x0415},    {"it", 0x0410},
    };
    for (const Entry& e : kTable) {
        if (std::strncmp(name, e.prefix, std::strlen(e.prefix)) == 0) return e.lcid;
    }
    return 0x0409;
}

bool LocalTimeNow(std::tm* out) {
    std::time_t now = std::time(nullptr);
    return ::localtime_r(&now, out) != nullptr;
}

}  // namespace platform
