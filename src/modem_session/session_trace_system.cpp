// The system trace log: the kit's log in the Windows directory, date order by the user's locale.
#include <string>

#include "common/kit_names.h"
#include "modem_session/session_trace.h"
#include "platform/paths.h"
#include "platform/trace_file.h"

namespace modem_session {

SessionTrace::SessionTrace(bool enabled) {
    if (!enabled) return;  // only marked disabled: no path, no file
    // The Windows directory, a separator and the file name. The directory is taken whole: a
    // cut one would name a different folder. Without one (a Linux user with no home) nothing
    // is traced rather than a file made at the root.
    const std::string dir = platform::WindowsDirectory();
    if (dir.empty()) return;
    path_ = dir + platform::PathSeparator() + common::kTraceLogName;
    dayFirst_ = platform::UserDefaultLocaleId() == kFrenchFranceLocale;
    lineEnd_ = platform::TextLineEnd();
    clock_ = &platform::LocalTimeNow;
    disabled_ = false;
}

}  // namespace modem_session
