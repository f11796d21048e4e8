// The kit folder below a Program Files folder, as the setup makes it and the programs find it.
#include "common/kit_folder.h"

#include "common/kit_names.h"

namespace common {

std::string KitFolder(const std::string& programFiles, char separator) {
    return programFiles + separator + kKitVendorFolder + separator + kKitFolderName;
}

}  // namespace common
