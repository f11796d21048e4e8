// Converting the kit's 8-bit texts to what this OS's windows display.
#pragma once

#include <string>

namespace platform {

// `text` holds bytes of Windows code page `codePage` (1252, 1250). Windows displays them through
// the A APIs in the system code page and gets them unchanged; Linux gets them as UTF-8
// (iconv). Bytes that do not convert are dropped rather than ending the text.
std::string ToDisplayText(const std::string& text, int codePage);

}  // namespace platform
