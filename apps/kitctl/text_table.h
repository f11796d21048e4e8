// A plain text table for the terminal: every column as wide as its widest cell.
#pragma once

#include <string>
#include <vector>

namespace kitctl {

// The header and the rows, each row on one line, columns two blanks apart so that a long cell
// never runs into the next one; the last column is not padded. Cells are taken as they are
// (pass modem texts through modem_text::ForTerminal first); a UTF-8 character counts as one.
std::string TextTable(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows);

}  // namespace kitctl
