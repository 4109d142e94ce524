// Runs a check in a child process of the test, so that what it changes of
// its process (limits, mounts of its own) goes with the child.
#pragma once

#include <functional>

// The check's result (0 to 255) as the child's exit code; -1 when the child
// could not be started or did not exit normally.
int RunInChild(const std::function<int()>& check);
