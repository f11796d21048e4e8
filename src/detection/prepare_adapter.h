// Readying the chosen adapter for the modem's DHCP service: its settings saved, the switch to
// DHCP, and the cable prompts.
#pragma once

#include <string>

#include "detection/host_services.h"
#include "detection/ip_hlp.h"
#include "detection/registry_access.h"

namespace detection {

// Prompt groups of eight texts, one per language.
constexpr int kPlugInPrompt = 111;
constexpr int kUnplugPrompt = 121;
constexpr int kReplugPrompt = 131;

enum class AddressMode { ModemSubnet, Dhcp };

// What became of one address command.
enum class CommandOutcome {
    NotRun,     // no tool, a refused connection name, or the program did not start
    Failed,     // it ran and reported failure (non-zero exit code)
    Succeeded,  // it ran and reported success
};

// Results of PrepareAdapter.
constexpr int kPrepared = 0;      // switched (or prompted): the caller starts watching
constexpr int kRegistryOnly = 1;  // no adapter with that index, or the older family
constexpr int kSwitchFailed = 2;  // the switch to DHCP was asked for and could not be made

// False when the name cannot be passed as one quoted argument: a double quote, a control
// character, or more than 255 characters.
bool IsQuotableConnectionName(const std::string& name);

// The command that switches the connection, for the given tool at its full path. False when
// there is no tool or the name is refused (see IsQuotableConnectionName).
bool BuildAddressCommand(platform::AddressTool tool, const std::string& programPath,
                         const std::string& connectionName, AddressMode mode,
                         platform::HiddenCommand* command);

// One registry value named by a full path ("HKEY_LOCAL_MACHINE\\key\\value"); empty when it
// cannot be read or the root is not one of the five predefined keys.
std::string ReadRegistryPath(RegistryAccess& registry, const std::string& path);

class AdapterPreparation {
  public:
    AdapterPreparation(IP_hlp& inventory, RegistryAccess& registry, HostServices& host,
                       const DetectionWaits& waits, std::string title)
        : inventory_(inventory),
          registry_(registry),
          host_(host),
          waits_(waits),
          title_(std::move(title)) {}

    // kPrepared, kRegistryOnly or kSwitchFailed (above).
    int PrepareAdapter(const char* deviceId, const std::string& keyPath);

    // The name under which the user sees the adapter's connection.
    std::string ConnectionName(const EthInterfaceInfo& record);
    // Starts the command hidden and waits for its end.
    CommandOutcome RunAddressCommand(const std::string& connectionName, AddressMode mode);

  private:
    int PrepareOlder(EthInterfaceInfo& record, const std::string& keyPath);
    int PrepareNewer(EthInterfaceInfo& record, const std::string& keyPath);
    void CableStage(int promptGroup, std::uint32_t index, EthInterfaceInfo& record);
    void WriteText(const std::string& keyPath, const char* name, const char* text,
                   bool withTerminator);
    std::string PromptText(int group);

    IP_hlp& inventory_;
    RegistryAccess& registry_;
    HostServices& host_;
    const DetectionWaits& waits_;
    std::string title_;
};

}  // namespace detection
