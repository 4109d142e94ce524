/*
 * Forks and runs the check in the child only, returning its exit status cut to one byte.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

int RunInChild(const std::function<int()>& check) {
    pid_t child = fork();
    if (child < 0) return -1;
    // _exit skips the exit handlers and stdio flushes the child inherited from the test.
    if (child == 0) _exit(check() & 0xFF);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
