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
    CycleDialogue(Core& core, const char* prompt) : core_(core), cycle_(prompt, this) {}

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
    void PauseBetweenCycles() override { core_.PauseBetweenCycles(); }
    void Publish(const MonitorStatus& status) override { control_->PublishStatus(&status); }

    Core& core_;
    modem_session::SessionControl* control_ = nullptr;
    StatusCycle cycle_;
};

LineMonitor::Core::Core(const MonitorWaits& waits) : waits(waits) {
    std::memset(&published, 0, sizeof published);
    session.profile = modem_session::kLineMonitorProfile;
    ownTrace.reset(new modem_session::SessionTrace(modem_session::ReadTraceSwitch()));
    session.trace = ownTrace.get();
}

LineMonitor::LineMonitor(const MonitorWaits& waits) : core_(std::make_shared<Core>(waits)) {}

LineMonitor::~LineMonitor() {
    Core& core = *core_;
    // A thread the system has already ended (process exit on Windows) may have died holding
    // any lock: then nothing is signalled or awaited.
    if (thread_.Started() && !thread_.HasEnded()) {
        core.RequestStop();
        // Every wait of a session is reached by the stop (connecting, receiving, the pause), so
        // this ends within a receive slice. The wait is bounded all the same, at unloadPolls
        // steps of unloadPollMs, each ending the session again: a host's unloading never hangs.
        // Only a wait the stop cannot reach outlasts it (a name look-up of the modem's address
        // held by the resolver, a status lock held through the whole lock wait); the session
        // then counts as ended, and the thread, which holds the core, ends on its own.
        for (int step = 0; step < core.waits.unloadPolls; ++step) {
            if (core.WaitUntilStopped(0, core.waits.unloadPollMs, 1)) break;
            core.session.connection.End();
        }
    }
    // With the thread's body returned this only releases it. On Windows a running thread keeps
    // the library loaded, so this destructor (inside DllMain) never meets one that still runs.
    thread_.Finish(thread_.HasEnded() ? core.waits.unloadPollMs : 0);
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
    Core& core = *core_;
    {
        std::unique_lock<StatusLock> lock(core.statusLock, std::defer_lock);
        // A record that cannot be cleared must not show an old session's status as new.
        if (!lock.try_lock_for(std::chrono::milliseconds(core.waits.statusLockMs))) {
            return TALLYR_ALREADY_RUNNING;
        }
        std::memset(&core.published, 0, sizeof core.published);
        // A refused start clears the record (as it always did) but not the running session's
        // count: its numbers stay monotonic.
        if (core.Running()) return TALLYR_ALREADY_RUNNING;
        core.publishedCycle = 0;
    }
    // The former thread's body has returned (running is clear): this only releases it.
    thread_.Finish(core.waits.stopPollMs);
    {
        std::lock_guard<std::mutex> lock(core.wakeMutex);
        core.stopRequested = false;
    }
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        core.session.settings = pendingSettings_;
    }
    core.cyclesCompleted = 0;  // the former thread has ended: nothing else touches it
    core.state.store(kRunning);
    // A stop that comes before the thread has connected must still reach the session.
    core.session.connection.ExpectSession();
    std::unique_ptr<std::shared_ptr<Core>> held(new std::shared_ptr<Core>(core_));
    if (!thread_.Start(&LineMonitor::ThreadMain, held.get())) {
        core.state.store(0);
        return TALLYR_ALREADY_RUNNING;
    }
    held.release();  // the thread's now
    return TALLYR_OK;
}

void LineMonitor::ThreadMain(void* context) {
    const std::shared_ptr<Core> core(std::move(*static_cast<std::shared_ptr<Core>*>(context)));
    delete static_cast<std::shared_ptr<Core>*>(context);
    int result = TALLYR_SESSION_ENDED;
    try {
        CycleDialogue dialogue(*core, core->session.settings.PromptPattern);
        result = modem_session::RunSession(core->session, modem_session::SessionMode::Monitor,
                                           &dialogue, &LineMonitor::Publish, core.get());
    } catch (...) {
        // The session has torn itself down (no memory for a thread or a trace line): it ended.
    }
    // One store ends "running" and gives the result: a host that sees the end sees the result.
    {
        std::lock_guard<std::mutex> lock(core->wakeMutex);
        core->state.store(result);
    }
    core->wake.notify_all();
}

void LineMonitor::Publish(void* context, const void* status) {
    Core& core = *static_cast<Core*>(context);
    // Cycles are counted as they complete, published or not: a skipped one leaves a gap.
    const unsigned long cycle = ++core.cyclesCompleted;
    std::unique_lock<StatusLock> lock(core.statusLock, std::defer_lock);
    // Skipping one cycle keeps the last complete record; a half copy is never made.
    if (!lock.try_lock_for(std::chrono::milliseconds(core.waits.statusLockMs))) return;
    std::memcpy(&core.published, status, sizeof core.published);
    core.publishedCycle = cycle;
}

int LineMonitor::GetCpeStatus(MonitorStatus* status) {
    return GetCpeStatusCycle(status, nullptr);
}

int LineMonitor::GetCpeStatusCycle(MonitorStatus* status, unsigned long* cycle) {
    Core& core = *core_;
    const std::int32_t state = core.state.load();
    if (state != kRunning) return state;
    if (status == nullptr) return TALLYR_OK;
    std::unique_lock<StatusLock> lock(core.statusLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(core.waits.statusLockMs))) return kStatusBusy;
    std::memcpy(status, &core.published, sizeof core.published);
    if (cycle != nullptr) *cycle = core.publishedCycle;
    return TALLYR_OK;
}

bool LineMonitor::StopMonitoring() {
    Core& core = *core_;
    if (!core.Running()) return false;
    std::lock_guard<std::mutex> control(controlMutex_);
    core.RequestStop();
    return !core.WaitUntilStopped(core.waits.stopFirstWaitMs, core.waits.stopPollMs,
                                  core.waits.stopPolls);
}

void LineMonitor::Core::RequestStop() {
    // The connection is shut first: from then on the session sends nothing. Only then is the
    // pause between cycles woken, so a cycle can never run on unpaused before the end lands.
    session.connection.End();
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    wake.notify_all();
}

bool LineMonitor::Core::WaitUntilStopped(int firstWaitMs, int pollMs, int polls) {
    // Returns as soon as the thread has ended instead of sleeping each step out.
    std::unique_lock<std::mutex> lock(wakeMutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(firstWaitMs + pollMs * polls);
    wake.wait_until(lock, deadline, [this] { return !Running(); });
    return !Running();
}

void LineMonitor::Core::PauseBetweenCycles() {
    std::unique_lock<std::mutex> lock(wakeMutex);
    wake.wait_for(lock, std::chrono::milliseconds(waits.cyclePauseMs),
                  [this] { return stopRequested; });
}

}  // namespace line_monitor
