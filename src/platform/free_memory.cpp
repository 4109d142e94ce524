/*
 * Reads MemAvailable from /proc/meminfo as bytes; UINT64_MAX when the file or its line is missing.
 */
#include "platform/free_memory.h"

#include <cinttypes>
#include <cstdio>

uint64_t FreeMemoryBytes() {
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file) return UINT64_MAX;
    uint64_t bytes = UINT64_MAX;
    char line[128];
    while (std::fgets(line, sizeof line, file)) {
        uint64_t kilobytes = 0;
        if (std::sscanf(line, "MemAvailable: %" SCNu64 " kB", &kilobytes) == 1) {
            // Kilobytes above UINT64_MAX / 1024 would wrap when multiplied, so they give
            // UINT64_MAX.
            bytes = kilobytes > UINT64_MAX / 1024 ? UINT64_MAX : kilobytes * 1024;
            break;
        }
    }
    std::fclose(file);
    return bytes;
}
