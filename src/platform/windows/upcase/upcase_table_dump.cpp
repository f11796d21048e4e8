// Writes the upper-case table that Windows compares registry names by, as the C++ table the
// Linux registry folds names with (registry_upcase_table.inc). Run it on Windows, or under
// Wine, whose registry and ntdll share that table, and commit its output:
//     upcase_table_dump.exe > src/platform/posix/registry_upcase_table.inc
// Only mappings that stand as a pair are kept: a letter that upper-cases to a letter which
// lower-cases back to it and to which nothing else upper-cases. A non-ASCII letter never folds
// to an ASCII one. So names that Windows tells apart are never made one name on Linux.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CaseCall = WCHAR(WINAPI*)(WCHAR);

struct Run {
    unsigned first;
    unsigned last;
    int delta;
    unsigned stride;
};

}  // namespace

// The committed table's text without carriage returns; false when it cannot be read.
bool ReadTable(const char* path, std::string* text) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != '\r') text->push_back(static_cast<char>(c));
    }
    std::fclose(in);
    return true;
}

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // the table's lines end in LF, as the sources' do
    const char* checked = argc == 3 && std::strcmp(argv[1], "--check") == 0 ? argv[2] : nullptr;
    if (argc != 1 && checked == nullptr) {
        std::fprintf(stderr, "usage: upcase_table_dump [--check FILE]\n");
        return 2;
    }
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    CaseCall upcase = reinterpret_cast<CaseCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlUpcaseUnicodeChar")));
    CaseCall downcase = reinterpret_cast<CaseCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDowncaseUnicodeChar")));
    if (upcase == nullptr || downcase == nullptr) {
        std::fprintf(stderr, "ntdll has no case calls\n");
        return 1;
    }
    std::vector<unsigned> upper(0x10000), lower(0x10000), sources(0x10000, 0);
    for (unsigned c = 0; c < 0x10000; ++c) {
        upper[c] = upcase(static_cast<WCHAR>(c));
        lower[c] = downcase(static_cast<WCHAR>(c));
        if (upper[c] != c) ++sources[upper[c]];
    }
    std::vector<unsigned> kept(0x10000, 0);
    unsigned dropped = 0;
    for (unsigned c = 0; c < 0x10000; ++c) {
        const unsigned u = upper[c];
        if (u == c) continue;
        const bool pair = (c < 0x80) == (u < 0x80) && sources[u] == 1 && lower[u] == c &&
                          upper[u] == u && (c < 0xD800 || c > 0xDFFF);
        if (pair) {
            kept[c] = u;
        } else {
            ++dropped;
            std::fprintf(stderr, "dropped U+%04X -> U+%04X\n", c, u);
        }
    }
    // Runs of letters whose upper-case form lies the same distance away, one apart (a..z) or
    // two apart (the alternating pairs of Latin Extended-A and Cyrillic).
    std::vector<Run> runs;
    for (unsigned c = 0; c < 0x10000; ++c) {
        if (kept[c] == 0) continue;
        const int delta = static_cast<int>(kept[c]) - static_cast<int>(c);
        unsigned stride = 1;
        if (!(c + 1 < 0x10000 && kept[c + 1] != 0 &&
              static_cast<int>(kept[c + 1]) - static_cast<int>(c + 1) == delta) &&
            c + 2 < 0x10000 && kept[c + 2] != 0 &&
            static_cast<int>(kept[c + 2]) - static_cast<int>(c + 2) == delta) {
            stride = 2;
        }
        unsigned last = c;
        while (last + stride < 0x10000 && kept[last + stride] != 0 &&
               static_cast<int>(kept[last + stride]) - static_cast<int>(last + stride) == delta &&
               (stride == 1 || kept[last + 1] == 0)) {
            kept[last] = 0;
            last += stride;
        }
        kept[last] = 0;
        runs.push_back(Run{c, last, delta, stride});
        if (stride == 1) c = last;
    }
    std::string table =
        "// Windows' upper-case table (RtlUpcaseUnicodeChar), pairs only, as written by\n"
        "// src/platform/windows/upcase/upcase_table_dump.cpp. Do not edit: run that again.\n"
        "// { first, last, upper-case minus letter, stride }: from first to last in steps of "
        "stride.\n";
    for (const Run& r : runs) {
        char line[64];
        std::snprintf(line, sizeof line, "{0x%04X, 0x%04X, %d, %u},\n", r.first, r.last, r.delta,
                      r.stride);
        table += line;
    }
    if (checked != nullptr) {
        std::string committed;
        if (!ReadTable(checked, &committed)) {
            std::fprintf(stderr, "cannot read %s\n", checked);
            return 1;
        }
        if (committed != table) {
            std::size_t at = 0;
            while (at < table.size() && at < committed.size() && table[at] == committed[at]) ++at;
            const std::size_t line = table.rfind('\n', at) + 1;
            std::fprintf(stderr, "%s differs from this system's table from:\n%s\n", checked,
                         table.substr(line, table.find('\n', line) - line).c_str());
            return 1;
        }
        std::fprintf(stderr, "%s is this system's table\n", checked);
        return 0;
    }
    std::fputs(table.c_str(), stdout);
    std::fprintf(stderr, "%u runs, %u mappings dropped\n", static_cast<unsigned>(runs.size()),
                 dropped);
    return 0;
}
