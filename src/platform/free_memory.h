// How much memory this machine has free for a new allocation.
#pragma once

#include <cstdint>

// The kernel's estimate of the memory that can be had without swapping
// (MemAvailable of /proc/meminfo), in bytes; UINT64_MAX when it cannot be
// read, so that a figure nobody knows refuses nothing.
uint64_t FreeMemoryBytes();
