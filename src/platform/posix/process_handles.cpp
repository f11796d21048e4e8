// Descriptor count on Linux: the entries of /proc/self/fd, less the one that reads it.
#include "platform/process_handles.h"

#include <dirent.h>

namespace platform {

int CountProcessHandles() {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(fds);
    return count - 1;  // the directory's own descriptor
}

}  // namespace platform
