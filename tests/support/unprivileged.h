// Runs a check as an ordinary user, so permission rules hold even where the
// tests run as root (CI): the check runs in a child process that drops to the
// unprivileged user "nobody" first when it starts as root.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The check's result (0 to 255) as the child's exit code; -1 when the child
// could not be started or did not exit normally, -2 when it could not drop
// its privileges.
int RunUnprivileged(const std::function<int()>& check);

// The same for a whole program: this test program started again (its
// arguments, then its environment as NAME=VALUE) in a child that drops to
// "nobody" first, so the whole window runs as an ordinary user from its
// start. Its exit code, or -1 and -2 as above; 127 when it could not be
// started.
int RunSelfUnprivileged(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// Runs the test that runs now again, alone, in a fresh process of this test
// program that is an ordinary user from its start (Qt and all), so the
// program is checked as a desktop user runs it. The copy's result as
// RunUnprivileged gives it: 0 when the test passed there, and
// UNPRIVILEGED_CANNOT_RUN when the user may not run this test program (its
// folder closed to others).
constexpr int UNPRIVILEGED_CANNOT_RUN = 126;
int RunThisTestUnprivileged();

// Whether this process is such a copy.
bool InUnprivilegedCopy();
