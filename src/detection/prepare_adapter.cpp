// Readying the chosen adapter for the modem's DHCP service: its settings saved, the switch to
// DHCP, and the cable prompts.
#include "detection/prepare_adapter.h"

#include <cstring>

#include "common/ip_address.h"
#include "detection/text_util.h"

namespace detection {

namespace {

constexpr platform::RegKey kMachine = platform::kHkeyLocalMachine;

// The %s takes the adapter's GUID with its braces. ConnectionName puts it in by string
// replacement, not by printf, and ReadRegistryPath then splits the whole text into root, key and
// value name.
const char kConnectionNameFormat[] =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Network\\"
    "{4D36E972-E325-11CE-BFC1-08002BE10318}\\%s\\Connection\\Name";

// An empty argument becomes "" so that it still shows as an argument in the joined command line.
// No quote inside is escaped, so callers pass only texts without one.
std::string QuotedIfNeeded(const std::string& argument) {
    if (!argument.empty() && argument.find(' ') == std::string::npos) return argument;
    return "\"" + argument + "\"";
}

}  // namespace

// The name ends up between double quotes on a command line, so a quote or control character in it
// is refused. 255 characters pass and 256 do not. An empty name passes here; the nmcli branch
// refuses it itself.
bool IsQuotableConnectionName(const std::string& name) {
    if (name.size() > 255) return false;
    // Read as unsigned, so that letters above 0x7F do not turn negative and fail the test against
    // 0x20.
    for (unsigned char c : name) {
        if (c == '"' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Fills the command in two forms: `arguments` holds the name as it is, `commandLine` holds it
// quoted. After false the command is not to be run: it is either untouched or has its program set
// but no arguments.
bool BuildAddressCommand(platform::AddressTool tool, const std::string& programPath,
                         const std::string& connectionName, AddressMode mode,
                         platform::HiddenCommand* command) {
    if (!IsQuotableConnectionName(connectionName) || programPath.empty()) return false;
    *command = platform::HiddenCommand();
    command->program = programPath;
    switch (tool) {
        case platform::AddressTool::Netsh:
            // The command line keeps the system's own form; the program itself is named by its
            // full path, so no netsh.exe in the current folder can stand in for it.
            command->arguments = {"netsh.exe", "interface", "ip", "set", "address", connectionName};
            if (mode == AddressMode::ModemSubnet) {
                command->arguments.insert(command->arguments.end(),
                                          {"static", "10.0.0.138", "255.255.255.0"});
                command->commandLine = "netsh.exe interface ip set address \"" + connectionName +
                                       "\" static 10.0.0.138 255.255.255.0";
            } else {
                command->arguments.push_back("dhcp");
                command->commandLine =
                    "netsh.exe interface ip set address \"" + connectionName + "\" dhcp";
            }
            return true;
        case platform::AddressTool::Nmcli:
            // NetworkManager names the device by its interface name; an empty one names none.
            if (connectionName.empty()) return false;
            command->arguments = {"nmcli", "device", "modify", connectionName, "ipv4.method"};
            if (mode == AddressMode::ModemSubnet) {
                command->arguments.insert(command->arguments.end(),
                                          {"manual", "ipv4.addresses", "10.0.0.138/24"});
            } else {
                // The empty values clear a fixed address and gateway, which would otherwise stay
                // on the device beside the automatic ones.
                command->arguments.insert(command->arguments.end(),
                                          {"auto", "ipv4.addresses", "", "ipv4.gateway", ""});
            }
            // For eth0 and DHCP this joins to: nmcli device modify eth0 ipv4.method auto
            // ipv4.addresses "" ipv4.gateway "".
            for (const std::string& argument : command->arguments) {
                if (!command->commandLine.empty()) command->commandLine += ' ';
                command->commandLine += QuotedIfNeeded(argument);
            }
            return true;
        case platform::AddressTool::None:
            break;
    }
    return false;
}

// Reads a value named by one full path, root name first. An unknown root, a path without a key, a
// key over 255 characters and a failed read all give an empty text, so callers cannot tell them
// from an empty value.
std::string ReadRegistryPath(RegistryAccess& registry, const std::string& path) {
    // Keeps the looks at characters 6 and 13 below within the text.
    if (path.size() < 14) return std::string();
    platform::RegKey root = 0;
    // The seventh character tells the roots apart: HKEY_L[O]CAL_MACHINE, HKEY_C[L]ASSES_ROOT,
    // HKEY_U[S]ERS. Both HKEY_CURRENT_ roots have U there, so the fourteenth decides between
    // CONFIG and USER.
    switch (path[6]) {
        case 'L':
            root = platform::kHkeyClassesRoot;
            break;
        case 'O':
            root = platform::kHkeyLocalMachine;
            break;
        case 'S':
            root = platform::kHkeyUsers;
            break;
        case 'U':
            root = path[13] == 'C' ? platform::kHkeyCurrentConfig : platform::kHkeyCurrentUser;
            break;
        default:
            return std::string();
    }
    // With HKEY_LOCAL_MACHINE\A\B\Name the first backslash is at 18 and the last at 22, which
    // gives the key A\B and the value Name.
    const std::size_t first = path.find('\\');
    const std::size_t last = path.rfind('\\');
    if (first == std::string::npos || last == first) return std::string();
    const std::string key = path.substr(first + 1, last - first - 1);
    if (key.size() > 255) return std::string();
    const std::string valueName = path.substr(last + 1);
    std::string value;
    if (!ReadRegistryText(registry, root, key, valueName.c_str(), 255, &value)) return "";
    return value;
}

std::string AdapterPreparation::ConnectionName(const EthInterfaceInfo& record) {
    // The kernel's interface name is what NetworkManager and the user call the device.
    if (inventory_.DataSource() == platform::AdapterDataSource::Kernel) return record.AdapterName;
    const std::string name = record.AdapterName;
    const std::size_t open = name.find('{');
    if (open == std::string::npos) return std::string();
    const std::size_t close = name.find('}', open);
    // Without a closing brace the rest of the name is taken.
    const std::string guid =
        name.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
    std::string path = kConnectionNameFormat;
    path.replace(path.find("%s"), 2, guid);
    return ReadRegistryPath(registry_, path);
}

// NotRun means that no tool touched the adapter, and Failed that one ran and returned a nonzero
// code. PrepareNewer falls back to the registry only after NotRun.
CommandOutcome AdapterPreparation::RunAddressCommand(const std::string& connectionName,
                                                     AddressMode mode) {
    std::string program;
    const platform::AddressTool tool = host_.FindAddressTool(&program);
    platform::HiddenCommand command;
    if (!BuildAddressCommand(tool, program, connectionName, mode, &command)) {
        return CommandOutcome::NotRun;
    }
    int exitCode = -1;
    if (!host_.RunHidden(command, &exitCode)) return CommandOutcome::NotRun;
    return exitCode == 0 ? CommandOutcome::Succeeded : CommandOutcome::Failed;
}

void AdapterPreparation::WriteText(const std::string& keyPath, const char* name, const char* text,
                                   bool withTerminator) {
    const std::uint32_t size =
        static_cast<std::uint32_t>(std::strlen(text) + (withTerminator ? 1 : 0));
    registry_.WriteValue(kMachine, keyPath.c_str(), name, text, size, platform::kRegSz);
}

std::string AdapterPreparation::PromptText(int group) {
    return host_.LoadText(group + host_.LanguageOffset());
}

// An adapter that is not found changes nothing and gives kRegistryOnly, on which Locate returns
// without waiting for an address.
int AdapterPreparation::PrepareAdapter(const char* deviceId, const std::string& keyPath) {
    const std::uint32_t index = static_cast<std::uint32_t>(LeadingNumber(deviceId));
    EthInterfaceInfo record;
    if (!inventory_.FindByIndex(index, &record)) return kRegistryOnly;
    return inventory_.NewerLayout() ? PrepareNewer(record, keyPath) : PrepareOlder(record, keyPath);
}

int AdapterPreparation::PrepareOlder(EthInterfaceInfo& record, const std::string& keyPath) {
    WriteText(keyPath, "TcpKey", record.TcpKey, true);
    // An unset or all-zero address is not saved; a value already under the key then stays as it
    // was.
    if (record.RegIpAddress[0] != '\0' && std::strcmp(record.RegIpAddress, "0.0.0.0") != 0) {
        WriteText(keyPath, "StaticIPAddress", record.RegIpAddress, true);
    }
    if (record.RegIpMask[0] != '\0' && std::strcmp(record.RegIpMask, "0.0.0.0") != 0) {
        WriteText(keyPath, "StaticIPMask", record.RegIpMask, true);
    }
    if (record.RegGateway[0] != '\0') WriteText(keyPath, "StaticGateway", record.RegGateway, true);
    // The switch comes after the saving, so the fixed settings are already stored when the
    // adapter's own are changed.
    inventory_.SetDhcp(record, true);
    if (record.RegGateway[0] != '\0') inventory_.SetDefaultGateway(record, "");
    return kRegistryOnly;
}

int AdapterPreparation::PrepareNewer(EthInterfaceInfo& record, const std::string& keyPath) {
    if (record.DhcpEnable != 0) {
        // Already on DHCP: a short detour through a fixed address makes it ask for a new lease.
        // Unless both steps ran and succeeded, the lease it holds may be another network's.
        const std::string name = ConnectionName(record);
        const CommandOutcome detour = RunAddressCommand(name, AddressMode::ModemSubnet);
        host_.Pause(waits_.commandPause);
        // Run even when the detour failed, so that the adapter is not left on the fixed address.
        const CommandOutcome back = RunAddressCommand(name, AddressMode::Dhcp);
        host_.Pause(waits_.commandPause);
        const bool renewed =
            detour == CommandOutcome::Succeeded && back == CommandOutcome::Succeeded;
        return renewed ? kPrepared : kSwitchFailed;
    }

    WriteText(keyPath, "TcpKey", record.TcpKey, true);
    // Always 0 here, since a nonzero flag returned above: the saved value records that the adapter
    // had a fixed address.
    const std::uint32_t dhcp = record.DhcpEnable;
    registry_.WriteValue(kMachine, keyPath.c_str(), "DhcpEnable", &dhcp, sizeof dhcp,
                         platform::kRegDword);
    // The host program reads this one value without its terminator.
    if (record.RegGateway[0] != '\0') WriteText(keyPath, "StaticGateway", record.RegGateway, false);

    switch (RunAddressCommand(ConnectionName(record), AddressMode::Dhcp)) {
        case CommandOutcome::Succeeded:
            return kPrepared;
        case CommandOutcome::Failed:
            // The tool refused: the adapter keeps its fixed address, so its gateway is no modem.
            return kSwitchFailed;
        case CommandOutcome::NotRun:
            break;
    }
    // Where NetworkManager owns the settings there is no registry to fall back on.
    if (inventory_.DataSource() == platform::AdapterDataSource::Kernel) return kSwitchFailed;

    // Reached only when no tool ran.
    inventory_.SetDhcp(record, true);
    if (record.RegGateway[0] != '\0') inventory_.SetDefaultGateway(record, "");
    // Without an address there is no loss of one to watch for, so a single prompt replaces the two
    // cable stages.
    if (!common::IsValidIp(record.IpAddress)) {
        host_.ShowPrompt(PromptText(kPlugInPrompt), title_);
        return kPrepared;
    }
    // Copied first, because CableStage overwrites the record at each look.
    const std::uint32_t index = record.AdapterIndex;
    CableStage(kUnplugPrompt, index, record);
    CableStage(kReplugPrompt, index, record);
    return kPrepared;
}

// Shows the prompt, then looks `cableChecks` times with a pause before each look, and repeats this
// up to `promptShowings` times. With 2 showings and 10 checks it gives up after 20 looks. It
// returns nothing, so the caller goes on either way.
void AdapterPreparation::CableStage(int promptGroup, std::uint32_t index,
                                    EthInterfaceInfo& record) {
    const std::string text = PromptText(promptGroup);
    for (int showing = 0; showing < waits_.promptShowings; ++showing) {
        host_.ShowPrompt(text, title_);
        for (int check = 0; check < waits_.cableChecks; ++check) {
            host_.Pause(waits_.cablePoll);
            // The cable is out once the adapter has lost its address; the re-plug stage takes
            // the same test, and the detection worker then waits for the new address.
            if (inventory_.FindByIndex(index, &record) && !common::IsValidIp(record.IpAddress)) {
                return;
            }
        }
    }
}

}  // namespace detection
