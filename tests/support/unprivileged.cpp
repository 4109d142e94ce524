#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Set in the environment of a copy that RunThisTestUnprivileged starts.
constexpr const char* UNPRIVILEGED_COPY = "VOLUMETRA_TEST_UNPRIVILEGED_COPY";

}  // namespace

int RunUnprivileged(const std::function<int()>& check) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        constexpr uid_t NOBODY = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(254);
        _exit(check() & 0xFF);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 254 ? -2 : code;
}

int RunThisTestUnprivileged() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!test || length <= 0) return -1;
    self[length] = '\0';
    // Everything is made before the fork: the child only execs.
    std::vector<std::string> arguments = {self, std::string("--gtest_filter=") + test->test_suite_name() + "." +
                                                    test->name()};
    std::vector<std::string> environment = {std::string(UNPRIVILEGED_COPY) + "=1", "TMPDIR=/tmp"};
    // The parent's private folders are not the user's: the copy makes its own.
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "TMPDIR" && name != "XDG_RUNTIME_DIR" && name != "XDG_STATE_HOME" && name != UNPRIVILEGED_COPY)
            environment.push_back(variable);
    }
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    for (std::string& variable : environment) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    return RunUnprivileged([&] {
        execve(self, argv.data(), envp.data());
        return UNPRIVILEGED_CANNOT_RUN;
    });
}

bool InUnprivilegedCopy() { return std::getenv(UNPRIVILEGED_COPY) != nullptr; }
