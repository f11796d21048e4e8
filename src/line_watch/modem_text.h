// Text that came from the modem, made safe for each output kitctl writes: the one place that
// decides how such bytes reach a terminal, a CSV file, JSON, SVG or the metrics exposition.
#pragma once

#include <string>

namespace line_watch {
namespace modem_text {

// The modem's texts are 8-bit and may hold any byte, escape sequences included. Each byte is
// taken as the character of that code (Latin-1), so every output that must be UTF-8 gets valid
// UTF-8, and a stored history reads the same as before.
std::string Utf8(const std::string& bytes);

// A terminal: the text as the system's own 8-bit texts are shown (Linux: UTF-8, as the JSON
// has it; Windows: the bytes as they are, in the system code page), with control bytes (C0,
// DEL and C1) shown as '?', so that a modem's text never moves the cursor or changes the
// terminal it is printed on.
std::string ForTerminal(const std::string& bytes);

// A CSV field: UTF-8, control characters as '?', quoted when it holds a comma, a quote or a
// blank at either end.
std::string ForCsv(const std::string& bytes);

// A JSON string's contents between its quotes: UTF-8 with quote, backslash and control
// characters escaped. Where a JSON library writes the record, it gets Utf8() and escapes alone.
std::string ForJson(const std::string& bytes);

// SVG (XML) character data or an attribute value: UTF-8, the five markup characters as
// entities, characters that XML does not allow (and C1) as '?'.
std::string ForSvg(const std::string& bytes);
// The same for a name this system gave (a file name): see NameToUtf8.
std::string NameForSvg(const std::string& name);

// A label value of the Prometheus text exposition between its quotes: UTF-8, control
// characters as '?', backslash and quote escaped. LabelText() is the same before the format's
// escaping, for a library that escapes on its own.
std::string ForExposition(const std::string& bytes);
std::string LabelText(const std::string& bytes);

// A name this system gave (a file name): kept when it is valid UTF-8, else read as Latin-1 (an
// 8-bit code page name from Windows), so that it can go into a UTF-8 output.
std::string NameToUtf8(const std::string& name);

}  // namespace modem_text
}  // namespace line_watch
