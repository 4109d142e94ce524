#include "support/unprivileged.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Set in the environment of a copy that RunThisTestUnprivileged starts.
constexpr const char* UNPRIVILEGED_COPY = "VOLUMETRA_TEST_UNPRIVILEGED_COPY";

// In the child: becomes "nobody" when running as root; false when it could not.
bool DropToNobody() {
    constexpr uid_t NOBODY = 65534;
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0);
}

int ExitCodeOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 254 ? -2 : code;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

int RunUnprivileged(const std::function<int()>& check) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (!DropToNobody()) _exit(254);
        _exit(check() & 0xFF);
    }
    return ExitCodeOf(child);
}

int RunSelfUnprivileged(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    // Opened while still privileged: the folders on the way to the program
    // may be closed to "nobody", the program itself is not.
    int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (program < 0) return -1;
    // Everything the child needs is made before the fork: a threaded parent's
    // child may not allocate.
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    pid_t child = fork();
    if (child < 0) {
        close(program);
        return -1;
    }
    if (child == 0) {
        if (!DropToNobody() || chdir("/") != 0) _exit(254);
        fexecve(program, argv.data(), envp.data());
        _exit(127);
    }
    close(program);
    return ExitCodeOf(child);
}

int RunThisTestUnprivileged() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!test || length <= 0) return -1;
    self[length] = '\0';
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
    const int result = RunSelfUnprivileged(arguments, environment);
    return result == 127 ? UNPRIVILEGED_CANNOT_RUN : result;
}

bool InUnprivilegedCopy() { return std::getenv(UNPRIVILEGED_COPY) != nullptr; }
