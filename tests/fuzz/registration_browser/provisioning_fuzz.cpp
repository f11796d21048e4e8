// libFuzzer target: the addresses a registration server makes the browser announce, through
// the choice of what is taken over and where its file goes; and the host setting that names
// the server.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/kit_folder.h"
#include "fuzz_check.h"
#include "registration_browser/provisioning.h"
#include "registration_browser/settings.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i])
            return false;
    }
    return true;
}

void CheckPlan(const std::string& address, const std::string& folder, char separator) {
    const panoryx::DownloadPlan plan = panoryx::PlanDownload(address, folder, separator);
    const bool provisioning =
        address.find(".ins") != std::string::npos || address.find(".wan") != std::string::npos;
    if (!plan.takeOver) {
        FUZZ_CHECK(plan.address.empty() && plan.target.empty());
        return;
    }
    FUZZ_CHECK(provisioning);
    FUZZ_CHECK(plan.address == address);
    FUZZ_CHECK(plan.target.size() <= panoryx::kMaxPath);
    // The file lies in the kit folder itself, named "qz." and the address's last three
    // characters, none of which could lead elsewhere or name something else than a file.
    const std::string prefix = folder + separator + "qz.";
    FUZZ_CHECK(plan.target.compare(0, prefix.size(), prefix) == 0);
    const std::string extension = plan.target.substr(prefix.size());
    FUZZ_CHECK(!extension.empty() && extension.size() <= 3);
    FUZZ_CHECK(address.size() >= extension.size() &&
               address.compare(address.size() - extension.size(), extension.size(), extension) ==
                   0);
    for (const char c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
        FUZZ_CHECK(std::string("\\/:*?\"<>|").find(c) == std::string::npos);
    }
    FUZZ_CHECK(extension.back() != '.' && extension.back() != ' ');
}

void CheckHost(const std::string& host) {
    if (!panoryx::IsValidRegistrationHost(host)) return;
    // A host that is taken cannot change the page or carry anything but a name and a port.
    FUZZ_CHECK(!host.empty());
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte > 0x20 && byte < 0x7F);
        FUZZ_CHECK(std::string("/?#@\\%").find(c) == std::string::npos);
    }
    const std::string start = panoryx::StartAddress(host);
    FUZZ_CHECK(start == "https://" + host + panoryx::kStartPath);
    // The port, when there is one, is 1 to 65535 in decimal.
    const std::size_t close = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        const std::string port = host.substr(colon + 1);
        FUZZ_CHECK(!port.empty() && port.size() <= 5);
        for (const char c : port) FUZZ_CHECK(c >= '0' && c <= '9');
        const long value = std::stol(port);
        FUZZ_CHECK(value >= 1 && value <= 65535);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: the separator and the length of the kit folder's Program Files part; then
    // that folder, then the address (also tried as the host setting and as the fetched address).
    const char separator = (data[0] & 1) ? '\\' : '/';
    const std::size_t folderLength = std::min<std::size_t>(data[0] >> 1, size - 1);
    const std::string programFiles(reinterpret_cast<const char*>(data + 1), folderLength);
    const std::string address(reinterpret_cast<const char*>(data + 1 + folderLength),
                              size - 1 - folderLength);
    const std::string folder = common::KitFolder(programFiles, separator);
    FUZZ_CHECK(folder == programFiles + separator + "TALIQ" + separator + "TALIQ Nodra V7K8");
    CheckPlan(address, folder, separator);
    CheckPlan(address, programFiles, separator);
    CheckHost(address);
    CheckHost(programFiles);

    // Once the registration runs over https, a file fetched over anything else is refused.
    const bool keeps = panoryx::KeepsTransportSecurity(programFiles, address);
    FUZZ_CHECK(keeps ==
               (!StartsWithNoCase(programFiles, "https:") || StartsWithNoCase(address, "https:")));
    return 0;
}
