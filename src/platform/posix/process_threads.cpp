// Thread count on Linux: the entries of /proc/self/task.
#include "platform/process_threads.h"

#include <dirent.h>

namespace platform {

int CountProcessThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

}  // namespace platform
