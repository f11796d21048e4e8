// The optional trace log: time stamp, title and hexadecimal dump of every exchange.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace modem_session {

// A run of bytes in a traced buffer that carries a secret and is written as '*'.
struct SecretSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

class SessionTrace {
  public:
    // Reads the local time for the time stamp; false when it cannot.
    using LocalClock = bool (*)(std::tm* out);

    // The system trace: when `enabled`, the kit's trace log (common::kTraceLogName) in the
    // platform's Windows directory, dates day first when the user's default locale is French
    // (France), local time of the system. When not enabled every Write does nothing and no file
    // is ever created.
    explicit SessionTrace(bool enabled);

    // A trace to a chosen file, with a chosen date order, line end and clock (tests, tools).
    SessionTrace(std::string path, bool dayFirst, std::string lineEnd, LocalClock clock);

    // Writes one entry: time stamp, title, then at most 80 dump lines of 16 bytes. Nothing
    // when disabled or length is 0. The bytes inside `secrets` are written as '*'. The entry
    // reaches the file with one append, so entries of two processes never interleave.
    void Write(const char* title, const void* bytes, std::size_t length,
               const SecretSpan* secrets = nullptr, std::size_t secretCount = 0);

    bool Enabled() const { return !disabled_; }
    const std::string& Path() const { return path_; }
    bool DayFirst() const { return dayFirst_; }

    // The whole text of one entry (what Write appends), for a given time.
    static std::string FormatEntry(const std::tm& now, bool dayFirst, const std::string& lineEnd,
                                   const char* title, const void* bytes, std::size_t length,
                                   const SecretSpan* secrets = nullptr,
                                   std::size_t secretCount = 0);

    static constexpr std::size_t kMaxDumpLines = 80;
    static constexpr int kFrenchFranceLocale = 0x040C;  // 1036: the only day-first locale

  private:
    std::string path_;
    bool dayFirst_ = false;
    bool disabled_ = true;
    std::string lineEnd_;
    LocalClock clock_ = nullptr;
};

}  // namespace modem_session
