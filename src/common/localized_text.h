// Language lookup and the localized texts of the launcher and the detection library.
#pragma once

#include <string>

namespace common {

// Position 0..7 of a primary language (low 10 bits of a language id) in a group of eight.
int LanguageOffset(int primaryLanguage);

// The text of group `baseId` for the language, as 8-bit bytes of its code page (1252, or 1250
// for the Polish built-in table); empty when the program holds none.
std::string LoadLocalizedText(int baseId, int primaryLanguage);

// The user's default primary language identifier (the low 10 bits).
int UserPrimaryLanguage();

}  // namespace common
