// Reads the router sections of the kit's settings file through the platform's profile reads.
#include "wan_config/router_settings.h"

#include <cstdio>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"

namespace wan_config {
namespace {

// Turns the kit's settings file into a model index and a filled RouterSettings record. Callers
// test SettingsFileReadable first, because the reads that follow supply defaults for absent keys
// and do not report a missing file. ReadRouterType then matches the model name against this table,
// whose positions are the RouterModel values, so new names must keep both in step. No state is
// held between calls; each value is read from the path again.
const char* const kModelNames[] = {"NodraV5K1", "NodraV7K8"};

bool EqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        // Only ASCII letters are folded, so the result does not depend on the locale.
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        // Both bytes are equal here, so a terminator means both texts ended together; a mere
        // prefix has already failed above.
        if (ca == '\0') return true;
    }
}

std::string ReadText(const char* path, const char* section, const char* key, std::size_t limit) {
    // One byte beyond the limit holds the terminator: a limit of 38 gives a buffer of 39. The
    // reported length is clamped as well, so the string is never built from more than `limit`
    // characters.
    std::vector<char> buffer(limit + 1, '\0');
    std::size_t length =
        platform::ReadProfileString(section, key, "", buffer.data(), buffer.size(), path);
    if (length > limit) length = limit;
    return std::string(buffer.data(), length);
}

}  // namespace

bool SettingsFileReadable(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    // A folder opens for reading on some systems but is no settings file.
    if (!platform::FileExists(path)) return false;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

int LookUpModel(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    for (int i = 0; i < static_cast<int>(sizeof kModelNames / sizeof kModelNames[0]); ++i) {
        if (EqualIgnoringCase(name, kModelNames[i])) return i;
    }
    return -1;
}

int ReadRouterType(const char* path, int* model) {
    const std::string name = ReadText(path, "RouterType", "Name", kModelNameLimit);
    const int index = LookUpModel(name.c_str());
    // On an unknown name *model keeps its earlier value, so callers must look at the result first.
    if (index < 0) return kUnknownModel;
    *model = index;
    return 0;
}

void ReadRouterSettings(const char* path, RouterSettings* s) {
    const char* const section = "RouterConfig";
    s->Protocol = ReadText(path, section, "Protocol", kLongTextLimit);
    s->Encaps = ReadText(path, section, "Encaps", kShortTextLimit);
    s->AdslMode = ReadText(path, section, "AdslMode", kShortTextLimit);
    s->VPI = platform::ReadProfileInt(section, "VPI", 0, path);
    s->VCI = platform::ReadProfileInt(section, "VCI", 0, path);
    s->IPProvisioning = ReadText(path, section, "IPProvisioning", kShortTextLimit);
    s->IPAddress = ReadText(path, section, "IPAddress", kShortTextLimit);
    s->IPMask = ReadText(path, section, "IPMask", kShortTextLimit);
    s->Route1 = ReadText(path, section, "Route1", kShortTextLimit);
    s->DNS1 = ReadText(path, section, "DNS1", kShortTextLimit);
    s->DNS2 = ReadText(path, section, "DNS2", kShortTextLimit);
    s->UserLogin = ReadText(path, section, "UserLogin", kLongTextLimit);
    s->UserPassword = ReadText(path, section, "UserPassword", kLongTextLimit);
}

}  // namespace wan_config
