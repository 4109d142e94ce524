/*
 * Reads the kernel's memory figures from /proc/self/status and resets the peak via
 * /proc/self/clear_refs: StartPeakMeasure first, then the operation, then
 * StatusKilobytes("VmHWM:").
 */
#include "support/process_memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

long StatusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The key must start the line; atol skips the blanks after it and stops at " kB", and a
        // key never found gives 0.
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

bool StartPeakMeasure() {
    malloc_trim(0);
    // "5" resets the peak to the resident size.
    int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool reset = write(fd, "5", 1) == 1;
    close(fd);
    return reset;
}
