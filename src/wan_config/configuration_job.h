// One exported call's job: settings file, router values, session settings, script and session.
#pragma once

#include <memory>
#include <string>

#include "confyr.h"
#include "modem_session/session_runner.h"
#include "modem_session/session_trace.h"
#include "wan_config/router_settings.h"
#include "wan_config/wan_arguments.h"
#include "wan_config/wan_scripts.h"
#include "wan_config/wireless_answer.h"

namespace wan_config {

// Results of a job: the public header's list, under the names the job's code uses.
enum JobResult : int {
    kJobComplete = CONFYR_OK,
    kJobSettingsFileUnreadable = CONFYR_SETTINGS_FILE_UNREADABLE,
    kJobUnknownModel = CONFYR_UNKNOWN_MODEL,
    kJobInvalidModemAddress = CONFYR_INVALID_MODEM_ADDRESS,
    kJobLineTooLong = CONFYR_LINE_TOO_LONG,
    kJobInvalidArgument = CONFYR_INVALID_ARGUMENT,
    kJobInternalFailure = CONFYR_INTERNAL_FAILURE,
    kJobControlByte = CONFYR_CONTROL_BYTE,
};

// A session's result is the job's result as it stands: each must be the public code.
static_assert(static_cast<int>(modem_session::kSessionComplete) == CONFYR_OK, "session result");
static_assert(static_cast<int>(modem_session::kSessionNoConnection) == CONFYR_NO_CONNECTION,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionNoWatchdog) == CONFYR_WATCHDOG_NOT_STARTED,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionBrokenOff) == CONFYR_SESSION_ENDED,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionLineTooLong) == CONFYR_LINE_TOO_LONG,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionControlByte) == CONFYR_CONTROL_BYTE,
              "session result");

// Built when an export is entered and gone when it returns; it reads the trace switch and owns
// the trace log for exactly that long. Each Run* runs the export's steps in order and returns
// its result; a step that yields a result ends the job.
class ConfigurationJob {
  public:
    // `waits` are the session's fixed waits; the exports use the system's values.
    explicit ConfigurationJob(const modem_session::SessionWaits& waits = {});
    // A job that traces to a trace of the caller's choosing (tests); null traces nothing.
    ConfigurationJob(const modem_session::SessionWaits& waits,
                     std::unique_ptr<modem_session::SessionTrace> trace);
    ~ConfigurationJob();
    ConfigurationJob(const ConfigurationJob&) = delete;
    ConfigurationJob& operator=(const ConfigurationJob&) = delete;

    int RunGeneric(const GenericArguments& args);
    int RunNl(const NlArguments& args);
    int RunPo(const PoArguments& args);
    int RunStandard(const StandardArguments& args);
    // Fills *info (cleared first) unless the result is 1 or 2: then *info is not touched and
    // *written is false.
    int RunInfoQuery(const std::string& modemAddress, const std::string& settingsPath,
                     ModemInfo* info, bool* written);

    int model() const { return model_; }
    const RouterSettings& router() const { return router_; }
    const modem_session::SessionSettings& settings() const { return session_.settings; }

  private:
    int ReadSettingsFile(const std::string& path);
    int Override(const SessionOverrides& overrides);  // 8: a host address too long to keep
    int LoadScript(const WanScript& script);
    int Play(const WanScript& script);

    int model_ = -1;
    RouterSettings router_;
    ModemInfo info_;
    std::unique_ptr<modem_session::SessionTrace> trace_;
    modem_session::ModemSession session_;
};

// Plays the job's script like RunCommandScript, receiving in chunks of up to 1024 bytes; the
// wireless answer reader gathers the exchange and, at a prompt, may end the session as complete.
int RunInfoQueryScript(modem_session::ModemSession& session, ModemInfo* info);

}  // namespace wan_config
