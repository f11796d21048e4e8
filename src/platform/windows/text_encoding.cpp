// Display texts on Windows: the A window functions take the 8-bit bytes as they are.
#include "platform/text_encoding.h"

namespace platform {

std::string ToDisplayText(const std::string& text, int /*codePage*/) {
    return text;
}

}  // namespace platform
