// Language lookup, the Polish built-in texts and the text-resource lookup.
#include "common/localized_text.h"

#include "platform/os_info.h"

namespace common {
namespace {

constexpr int kPolish = 0x15;

// The Polish texts live in the program rather than the string tables: they are code page 1250
// bytes, which the 1252 string tables cannot hold. Shown in ordinary characters:
//   107 "&O programie Startiva..."
//   206 "Nie można połączyć się z modemem tellura qz\nSprawdź połączenia do modemu tellura qz,
//        a następnie zrestartuj komputer."
//   216 "Sprawdzanie konfiguracji.\n\nProszę czekać..."
//   307 "Plik konfiguracyjny został odrzucony: jest o wiele za duży. Możesz kontynuować na tej
//        stronie i spróbować ponownie."
//   317 "Plik konfiguracyjny został odrzucony: serwer nie dostarczył go na czas. ..." (as 307)
//   327 "Plik konfiguracyjny został odrzucony: zostałby przesłany niezabezpieczonym
//        połączeniem. ..." (as 307)
//   337 "Plik konfiguracyjny został odrzucony: serwer nie przesłał go w całości. ..." (as 307)
struct PolishText {
    int id;
    const char* bytes;
};

const PolishText kPolishBuiltInText[] = {
    {107, "&O programie Startiva..."},
    {206,
     "Nie mo\277na po\263\271czy\346 si\352 z modemem tellura qz\nSprawd\237 po\263\271czenia do "
     "modemu tellura qz, a nast\352pnie zrestartuj komputer."},
    {216, "Sprawdzanie konfiguracji.\n\nProsz\352 czeka\346..."},
    {307,
     "Plik konfiguracyjny zosta\263 odrzucony: jest o wiele za du\277y. Mo\277esz kontynuowa\346 "
     "na tej stronie i spr\363bowa\346 ponownie."},
    {317,
     "Plik konfiguracyjny zosta\263 odrzucony: serwer nie dostarczy\263 go na czas. Mo\277esz "
     "kontynuowa\346 na tej stronie i spr\363bowa\346 ponownie."},
    {327,
     "Plik konfiguracyjny zosta\263 odrzucony: zosta\263by przes\263any niezabezpieczonym "
     "po\263\271czeniem. Mo\277esz kontynuowa\346 na tej stronie i spr\363bowa\346 ponownie."},
    {337,
     "Plik konfiguracyjny zosta\263 odrzucony: serwer nie przes\263a\263 go w ca\263o\234ci. "
     "Mo\277esz kontynuowa\346 na tej stronie i spr\363bowa\346 ponownie."},
};

}  // namespace

int LanguageOffset(int primaryLanguage) {
    switch (primaryLanguage) {
        case 0x0C:
            return 0;  // French
        case 0x09:
            return 1;  // English
        case 0x0A:
            return 2;  // Spanish
        case 0x16:
            return 3;  // Portuguese
        case 0x13:
            return 4;  // Dutch
        case 0x07:
            return 5;  // German
        case 0x15:
            return 6;  // Polish
        case 0x10:
            return 7;  // Italian
        default:
            return 1;  // every other language reads English
    }
}

std::string LoadTextResource(int id) {
    std::string text;
    if (!platform::LoadStringResource(id, &text)) return std::string();
    return text;
}

std::string LoadLocalizedText(int baseId, int primaryLanguage) {
    if (primaryLanguage == kPolish) {
        for (const PolishText& entry : kPolishBuiltInText) {
            if (entry.id == baseId + 6) return entry.bytes;
        }
        return std::string();
    }
    return LoadTextResource(baseId + LanguageOffset(primaryLanguage));
}

int UserPrimaryLanguage() {
    return platform::UserDefaultLanguageId() & 0x3FF;
}

}  // namespace common
