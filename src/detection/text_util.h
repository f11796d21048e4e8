// Bounded copies into fixed text fields and the small text tests of the detection library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace detection {

// Copies at most room-1 characters of `source` and always terminates.
void CopyText(char* target, std::size_t room, const char* source);
template <std::size_t N>
void CopyText(char (&target)[N], const char* source) {
    CopyText(target, N, source);
}
template <std::size_t N>
void CopyText(char (&target)[N], const std::string& source) {
    CopyText(target, N, source.c_str());
}

std::string UpperAscii(std::string text);
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

// The number a text begins with, read as the C library's atoi reads it (leading blanks, a sign,
// digits up to the first other character; 0 when there is none), clamped to 32 bits.
std::int32_t LeadingNumber(const char* text);

// Dotted text of an IPv4 address held in network byte order.
std::string DottedAddress(std::uint32_t addressNetworkOrder);

}  // namespace detection
