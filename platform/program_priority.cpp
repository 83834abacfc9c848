#include "platform/program_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

int32_t ProgramPriority_NiceValue(int32_t level) {
    switch (level) {
    case -3:
        return 19;
    case -2:
        return 10;
    case -1:
        return 5;
    case 1:
        return -5;
    case 2:
        return -10;
    case 3:
        return -15;
    default:
        return 0;
    }
}

void ProgramPriority_Set(int32_t level) {
    // On Linux the nice value of a thread id is that thread's own.
    const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, ProgramPriority_NiceValue(level));
}

} // namespace platform
