// The kit folder below a Program Files folder, as the setup makes it and the programs find it.
#pragma once

#include <string>

namespace common {

// `programFiles`, `separator`, the maker's folder, `separator`, the kit's folder (the names of
// kit_names.h). An empty Program Files folder gives a folder at the root, as the original
// product did; a caller that wants none there checks for it first.
std::string KitFolder(const std::string& programFiles, char separator);

}  // namespace common
