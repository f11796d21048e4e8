// Stand-ins for Tidral with known behaviour, built beside the real one for the hand-off tests.
#include <cstdio>
#include <string>

// Record: leaves the file and writes "address\npath\n" beside it, in path + ".tidral".
// Remove: deletes the file it was handed. NoExport: offers another name than "Tidral".
extern "C" int TIDRAL_TEST_EXPORT(const char* address, const char* path) {
#if defined(TIDRAL_TEST_RECORD)
    const std::string record = std::string(path) + ".tidral";
    std::FILE* file = std::fopen(record.c_str(), "wb");
    if (file == nullptr) return 2;
    std::fprintf(file, "%s\n%s\n", address, path);
    std::fclose(file);
    return 0;
#elif defined(TIDRAL_TEST_REMOVE)
    (void)address;
    return std::remove(path) == 0 ? 0 : 2;
#else
    (void)address;
    (void)path;
    return 0;
#endif
}
