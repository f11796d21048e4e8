// A plain text table for the terminal.
#include "text_table.h"

#include <algorithm>

namespace kitctl {

namespace {

// Characters on the screen: UTF-8 continuation bytes take no column of their own.
std::size_t Columns(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

std::string TextTable(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(header.size(), 0);
    auto measure = [&widths](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], Columns(row[i]));
        }
    };
    measure(header);
    for (const auto& row : rows) measure(row);
    std::string text;
    auto line = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < row.size() ? row[i] : "";
            text += cell;
            if (i + 1 < widths.size()) text.append(widths[i] - Columns(cell) + 2, ' ');
        }
        text += '\n';
    };
    line(header);
    for (const auto& row : rows) line(row);
    return text;
}

}  // namespace kitctl
