// Language lookup and the localized texts of the launcher and the detection library.
#pragma once

#include <string>

namespace common {

// Position 0..7 of a primary language (low 10 bits of a language id) in a group of eight:
// French 0, English 1, Spanish 2, Portuguese 3, Dutch 4, German 5, Polish 6, Italian 7; any
// other value 1.
int LanguageOffset(int primaryLanguage);

// The text resource `id` of the calling module as code page 1252 bytes; empty when the module
// holds none. The module must be built with kit_add_texts().
std::string LoadTextResource(int id);

// The text of group `baseId` for the language, as 8-bit bytes: for Polish (0x15) the entry
// baseId + 6 of the built-in code page 1250 table (empty when it has none), otherwise the
// text resource baseId + LanguageOffset (code page 1252), empty when the program holds none.
std::string LoadLocalizedText(int baseId, int primaryLanguage);

// The user's default primary language identifier (the low 10 bits).
int UserPrimaryLanguage();

}  // namespace common
