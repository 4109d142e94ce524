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
