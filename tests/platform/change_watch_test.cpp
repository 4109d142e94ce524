// The kernel's watch as an ordinary user has it (inotify, folder by folder),
// in a child process that drops its privileges: a folder watched from its
// descriptor before it is listed tells of what is made in it; a folder moved
// or removed gives the folder above it, and a moved one is followed at its
// new path once watched there; past the limit a new folder is refused while
// one watched already is not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "platform/change_watch.h"
#include "support/unprivileged.h"

namespace {

// What the watch handed out until it says it is quiet: every event of what
// was done before the call.
std::set<std::string> Changed(ChangeWatch& watch) {
    std::set<std::string> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        for (const std::string& path : watch.TakeChanged()) all.insert(path);
        if (watch.Quiet() || std::chrono::steady_clock::now() > deadline) return all;
        // The watch's own word that it has handed out everything is what is
        // waited on; meanwhile its thread gets the processor.
        std::this_thread::yield();
    }
}

// Watches the folder at path as a walk does: opened, then watched.
bool WatchOpened(ChangeWatch& watch, const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool watched = watch.WatchOpenedFolder(fd);
    close(fd);
    return watched;
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(ChangeWatch, AsAUserFoldersAreFollowedFromBeforeTheyAreListedToWhereTheyGo) {
    const int result = RunUnprivileged([]() -> int {
        char made[] = "/tmp/change-watch-XXXXXX";
        if (!mkdtemp(made)) return 1;
        const std::string top = made;
        int failed = 0;
        {
            ChangeWatch watch(nullptr);
            if (!watch.Start()) return 2;
            // A user may not mark a whole file system.
            if (watch.WatchFileSystem(top)) failed = 3;
            watch.AddFolderTop(top);
            if (!failed && (!Sh("mkdir " + top + "/new") || !WatchOpened(watch, top + "/new"))) failed = 4;
            // Made after the watch, before any listing could tell of it.
            if (!failed && (!Sh("seq 1 500 | sed 's|^|" + top + "/new/f|' | xargs touch") ||
                            Changed(watch) != std::set<std::string>{top + "/new"}))
                failed = 5;
            // Moved: the folder above is told; its old path tells nothing
            // more, and its new one does once it is watched there.
            if (!failed && (!Sh("mv " + top + "/new " + top + "/moved") ||
                            Changed(watch) != std::set<std::string>{top}))
                failed = 6;
            if (!failed && (!Sh("touch " + top + "/moved/unseen") || !Changed(watch).empty())) failed = 7;
            if (!failed && (!WatchOpened(watch, top + "/moved") || !Sh("touch " + top + "/moved/seen") ||
                            Changed(watch) != std::set<std::string>{top + "/moved"}))
                failed = 8;
            // Removed: the folder above is told.
            if (!failed && (!Sh("rm -r " + top + "/moved") || !Changed(watch).count(top))) failed = 9;
            // Past the limit a new folder is refused, one watched is not.
            watch.SetFolderLimit(1);
            if (!failed && (!Sh("mkdir " + top + "/x " + top + "/y") || !WatchOpened(watch, top + "/x") ||
                            watch.TakeRefused()))
                failed = 10;
            if (!failed && (WatchOpened(watch, top + "/y") || !watch.TakeRefused() || !WatchOpened(watch, top + "/x") ||
                            watch.FolderWatchCount() != 1))
                failed = 11;
        }
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
        return failed;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
