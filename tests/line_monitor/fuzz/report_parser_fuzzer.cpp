// libFuzzer target: arbitrary modem output through the report readers and the status cycle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "line_monitor/status_cycle.h"
#include "line_monitor/status_parser.h"

namespace {

// Every field must stay a terminated text within its own bytes.
void CheckTerminated(const MonitorStatus& s) {
    const char* fields[] = {s.adslState,   s.adslMode,        s.upstream,        s.downstream,
                            s.attenuation, s.reserved,        s.hecCounter,      s.crcCounter,
                            s.pppoaState,  s.pppoaInterface1, s.pppoaInterface2, s.pppoaInterface3,
                            s.pppoeState,  s.pppoeInterface1, s.pppoeInterface2, s.pppoeInterface3};
    for (const char* field : fields) {
        // The search stops at 20 bytes, so a text that runs on into the next field counts as a
        // failure even if a zero follows there. The abort is what makes libFuzzer record the input
        // as a crash.
        if (std::memchr(field, '\0', 20) == nullptr) std::abort();
    }
    for (const char* field : {s.pppoaRestart1, s.pppoaRestart2, s.pppoeRestart1, s.pppoeRestart2}) {
        // Restart fields are shorter: at most five characters and the terminator.
        if (std::memchr(field, '\0', 6) == nullptr) std::abort();
    }
}

class Port : public line_monitor::MonitorSessionPort {
  public:
    void SendCommand(const char*) override {}
    void ArmResponseTimer() override {}
    void PauseBetweenCycles() override {}
    void Publish(const MonitorStatus& status) override { CheckTerminated(status); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    MonitorStatus status;
    // With no zero byte in the record beforehand, a field that none of the three readers writes
    // fails the check below; a zeroed record would let it pass.
    std::memset(&status, 'x', sizeof status);
    line_monitor::ReadAdslReport(text, size, &status);
    line_monitor::ReadProfileReport(text, size, line_monitor::PppoaFields(&status));
    line_monitor::ReadProfileReport(text, size, line_monitor::PppoeFields(&status));
    CheckTerminated(status);

    // Both objects outlive the call and serve every input, so the cycle is reset first; otherwise
    // a crash could depend on earlier inputs and not reproduce alone.
    static Port port;
    static line_monitor::StatusCycle cycle("> ", &port);
    cycle.Reset();
    for (std::size_t i = 0; i < size; ++i) cycle.Feed(data[i]);
    // An input may end in mid-cycle, before anything is published, so the gathered record is
    // checked here as well as in Publish.
    CheckTerminated(cycle.status());
    return 0;
}
