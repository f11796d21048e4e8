// Loading a shared library by full path and looking up an export by name.
#pragma once

#include <string>

namespace platform {

// An opaque handle to a loaded library; null when nothing is loaded.
using LibraryHandle = void*;

// Loads the library at `path` (LoadLibraryA / dlopen). Null on failure.
LibraryHandle LoadSharedLibrary(const std::string& path);

// Looks up an export by its undecorated name. Null when the library has none.
void* FindExport(LibraryHandle library, const char* name);

// Unloads a library that LoadSharedLibrary returned; null is ignored.
void FreeSharedLibrary(LibraryHandle library);

// The last loader error in words, for diagnostics of hosts and tests.
std::string LastLibraryError();

// File name of a deliverable library on this OS: "Sensat" -> "Sensat.dll" or "Sensat.so".
std::string SharedLibraryFileName(const std::string& baseName);

}  // namespace platform
