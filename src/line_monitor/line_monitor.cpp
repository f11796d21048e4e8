// LineMonitor: the monitoring library's single object, its thread and the published status.
#include "line_monitor/line_monitor.h"

#include <chrono>
#include <cstring>
#include <fstream>

#include "common/ip_address.h"
#include "line_monitor/status_cycle.h"
#include "modem_session/session_settings.h"
#include "platform/paths.h"

namespace line_monitor {

// The status cycle seen from the session: the session matches the prompt and the pager and
// hands this dialogue every byte after the login.
class LineMonitor::CycleDialogue : public modem_session::MonitorDialogue,
                                   private MonitorSessionPort {
  public:
    CycleDialogue(LineMonitor& owner, const char* prompt) : owner_(owner), cycle_(prompt, this) {}

    void Begin() override { cycle_.Reset(); }
    void OnData(unsigned char byte) override { cycle_.OnData(byte); }
    void OnPrompt(modem_session::SessionControl& control) override {
        control_ = &control;
        cycle_.OnPrompt();
        control_ = nullptr;
    }

  private:
    void SendCommand(const char* line) override { control_->SendCommandLine(line); }
    void ArmResponseTimer() override { control_->ArmResponseTimer(); }
    void PauseBetweenCycles() override { owner_.PauseBetweenCycles(); }
    void Publish(const MonitorStatus& status) override { control_->PublishStatus(&status); }

    LineMonitor& owner_;
    modem_session::SessionControl* control_ = nullptr;
    StatusCycle cycle_;
};

LineMonitor::LineMonitor(const MonitorWaits& waits) : waits_(waits) {
    std::memset(&published_, 0, sizeof published_);
    session_.profile = modem_session::kLineMonitorProfile;
    ownTrace_.reset(new modem_session::SessionTrace(modem_session::ReadTraceSwitch()));
    session_.trace = ownTrace_.get();
}

LineMonitor::~LineMonitor() {
    // A thread the system has already ended (process exit on Windows) may have died holding
    // any lock: then nothing is signalled or awaited.
    if (thread_.Started() && !thread_.HasEnded()) {
        RequestStop();
        // No code of the library may run after its unloading. Every wait of a session is
        // reached by the stop (connecting, receiving, the pause), so this ends within a receive
        // slice; only a name look-up of the modem's address keeps it for the resolver's time.
        while (!WaitUntilStopped(0, waits_.unloadPollMs, waits_.unloadPolls)) {
            session_.connection.End();
        }
    }
    // With the thread's body returned this only releases it. On Windows a running thread keeps
    // the library loaded, so this destructor (inside DllMain) never meets one that still runs.
    thread_.Finish(waits_.unloadPollMs);
}

int LineMonitor::SetTelnetParam(const char* settingsPath, const char* address, const char* login,
                                const char* password) {
    // A folder opens for reading on Linux but is no settings file on either system.
    if (settingsPath == nullptr || !platform::FileExists(settingsPath)) {
        return TALLYR_NO_SETTINGS_FILE;
    }
    {
        std::ifstream probe(settingsPath);
        if (!probe.is_open()) return TALLYR_NO_SETTINGS_FILE;
    }
    modem_session::SessionSettings settings;
    modem_session::ReadSessionSettings(settingsPath, &settings);
    // An address too long for the field is refused, never cut: the cut name could reach
    // another host. It is then no address at all, so a start ends with 9 at once.
    const bool tooLong = address != nullptr && std::strlen(address) > sizeof settings.IpAddress - 1;
    modem_session::CopyHostValue(settings.IpAddress, tooLong ? "" : address);
    modem_session::CopyHostValue(settings.Login, login);
    modem_session::CopyHostValue(settings.Password, password);
    const bool valid = !tooLong && common::IsValidIp(settings.IpAddress);
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        pendingSettings_ = settings;
    }
    settingsLoaded_.store(true);
    return valid ? TALLYR_OK : TALLYR_ADDRESS_INVALID;
}

int LineMonitor::StartMonitoring() {
    if (!settingsLoaded_.load()) return TALLYR_NO_SETTINGS;
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::unique_lock<StatusLock> lock(statusLock_, std::defer_lock);
        // A record that cannot be cleared must not show an old session's status as new.
        if (!lock.try_lock_for(std::chrono::milliseconds(waits_.statusLockMs))) {
            return TALLYR_ALREADY_RUNNING;
        }
        std::memset(&published_, 0, sizeof published_);
        // A refused start clears the record (as it always did) but not the running session's
        // count: its numbers stay monotonic.
        if (running()) return TALLYR_ALREADY_RUNNING;
        publishedCycle_ = 0;
    }
    // The former thread's body has returned (running is clear): this only releases it.
    thread_.Finish(waits_.stopPollMs);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        session_.settings = pendingSettings_;
    }
    cyclesCompleted_ = 0;  // the former thread has ended: nothing else touches it
    state_.store(kRunning);
    // A stop that comes before the thread has connected must still reach the session.
    session_.connection.ExpectSession();
    if (!thread_.Start(&LineMonitor::ThreadMain, this)) {
        state_.store(0);
        return TALLYR_ALREADY_RUNNING;
    }
    return TALLYR_OK;
}

void LineMonitor::ThreadMain(void* self) {
    auto* monitor = static_cast<LineMonitor*>(self);
    int result = TALLYR_SESSION_ENDED;
    try {
        CycleDialogue dialogue(*monitor, monitor->session_.settings.PromptPattern);
        result = modem_session::RunSession(monitor->session_, modem_session::SessionMode::Monitor,
                                           &dialogue, &LineMonitor::Publish, monitor);
    } catch (...) {
        // The session has torn itself down (no memory for a thread or a trace line): it ended.
    }
    // One store ends "running" and gives the result: a host that sees the end sees the result.
    {
        std::lock_guard<std::mutex> lock(monitor->wakeMutex_);
        monitor->state_.store(result);
    }
    monitor->wake_.notify_all();
}

void LineMonitor::Publish(void* self, const void* status) {
    auto* monitor = static_cast<LineMonitor*>(self);
    // Cycles are counted as they complete, published or not: a skipped one leaves a gap.
    const unsigned long cycle = ++monitor->cyclesCompleted_;
    std::unique_lock<StatusLock> lock(monitor->statusLock_, std::defer_lock);
    // Skipping one cycle keeps the last complete record; a half copy is never made.
    if (!lock.try_lock_for(std::chrono::milliseconds(monitor->waits_.statusLockMs))) return;
    std::memcpy(&monitor->published_, status, sizeof monitor->published_);
    monitor->publishedCycle_ = cycle;
}

int LineMonitor::GetCpeStatus(MonitorStatus* status) {
    const std::int32_t state = state_.load();
    if (state != kRunning) return state;
    if (status == nullptr) return TALLYR_OK;
    std::unique_lock<StatusLock> lock(statusLock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(waits_.statusLockMs))) return kStatusBusy;
    std::memcpy(status, &published_, sizeof published_);
    return TALLYR_OK;
}

int LineMonitor::GetCpeStatusCycle(MonitorStatus* status, unsigned long* cycle) {
    const std::int32_t state = state_.load();
    if (state != kRunning) return state;
    if (status == nullptr) return TALLYR_OK;
    std::unique_lock<StatusLock> lock(statusLock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(waits_.statusLockMs))) return kStatusBusy;
    std::memcpy(status, &published_, sizeof published_);
    if (cycle != nullptr) *cycle = publishedCycle_;
    return TALLYR_OK;
}

bool LineMonitor::StopMonitoring() {
    if (!running()) return false;
    std::lock_guard<std::mutex> control(controlMutex_);
    RequestStop();
    return !WaitUntilStopped(waits_.stopFirstWaitMs, waits_.stopPollMs, waits_.stopPolls);
}

void LineMonitor::RequestStop() {
    // The connection is shut first: from then on the session sends nothing. Only then is the
    // pause between cycles woken, so a cycle can never run on unpaused before the end lands.
    session_.connection.End();
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool LineMonitor::WaitUntilStopped(int firstWaitMs, int pollMs, int polls) {
    // Returns as soon as the thread has ended instead of sleeping each step out.
    std::unique_lock<std::mutex> lock(wakeMutex_);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(firstWaitMs + pollMs * polls);
    wake_.wait_until(lock, deadline, [this] { return !running(); });
    return !running();
}

void LineMonitor::PauseBetweenCycles() {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(waits_.cyclePauseMs),
                   [this] { return stopRequested_; });
}

}  // namespace line_monitor
