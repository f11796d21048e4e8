// POSIX locale names to Windows primary language identifiers, shared by both builds' tests.
#include <cstring>

#include "platform/os_info.h"

namespace platform {

std::uint16_t PrimaryLanguageFromLocale(const std::string& locale) {
    // ISO 639-1 codes and their Windows primary language identifiers.
    struct Entry {
        const char* code;
        std::uint16_t primary;
    };
    static const Entry kLanguages[] = {
        {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
        {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
        {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
        {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
        {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},
        {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
        {"lt", 0x27},
    };
    // The language is what comes before '_', '.' or '@' ("fr_FR.UTF-8@euro").
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    for (const Entry& entry : kLanguages) {
        if (language.size() == 2 && std::strncmp(language.c_str(), entry.code, 2) == 0) {
            return entry.primary;
        }
    }
    return 0x09;
}

}  // namespace platform
