// How the Linux registry compares names: as Windows does, every letter upper-cased, whether the
// name came as UTF-8 or in the Windows code page. Internal to the Linux registry.
#pragma once

#include <sqlite3.h>

#include <string>

namespace platform {
namespace registry_names {

// The name as Windows compares it: every letter upper-cased, as UTF-8.
std::string FoldName(const void* text, int size);

// The name's length as Windows counts it: UTF-16 units.
int NameLength(const void* text, int size);

// The store's SQL function winfold(name): FoldName of its one argument.
void FoldFunction(sqlite3_context* context, int, sqlite3_value** arguments);

// The store's collation WINCASE: names ordered as Windows lists sub keys.
int CompareUpperCased(void*, int leftSize, const void* left, int rightSize, const void* right);

}  // namespace registry_names
}  // namespace platform
