// The memory this test process holds, for checks of what an operation
// costs at its peak; the figures are the kernel's, from /proc/self/status.
#pragma once

// Resident kilobytes now ("VmRSS:") or at the peak ("VmHWM:").
long StatusKilobytes(const char* key);

// Gives the C library's free memory back to the system and lets the peak
// start again from what is resident now, so that the peak measured next is
// the next operation's own. False when the peak could not be reset.
bool StartPeakMeasure();
