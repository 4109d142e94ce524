// Following the disk while the window is open, on a host fixture: what other
// processes make, fill, move and remove ends in a tree equal to the disk (du
// and find), as an ordinary user too; changes the kernel could not all tell
// mark the drive stale in the status bar until a whole walk of it is put in
// place; a watched drive can be unmounted, and the window lets its scan go.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mount.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>

#include "host_tree_program.h"
#include "model/display_name.h"
#include "platform/nested_loops.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "support/unprivileged.h"
#include "views/status_bar.h"

namespace {

// The listing threads of walks started while it is closed wait at the gate
// before they list, and are counted out when they are done: a test holds a
// walk between its start, its listing and its being put in place.
class WalkGate {
public:
    WalkGate() { ScanEngine::threadStarter = Start; }
    ~WalkGate() {
        Open();
        ScanEngine::threadStarter = ScanEngine::StartPosixThread;
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
    static bool Listing() {
        std::lock_guard<std::mutex> hold(lock);
        return running > 0;
    }

private:
    struct Thread {
        void* (*body)(void*);
        void* argument;
    };
    static bool Start(pthread_t* thread, void* (*body)(void*), void* argument) {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++running;
        }
        auto* started = new Thread{body, argument};
        if (pthread_create(thread, nullptr, Run, started) == 0) return true;
        delete started;
        std::lock_guard<std::mutex> hold(lock);
        --running;
        return false;
    }
    static void* Run(void* argument) {
        const Thread thread = *static_cast<Thread*>(argument);
        delete static_cast<Thread*>(argument);
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [] { return open; });
        }
        thread.body(thread.argument);
        std::lock_guard<std::mutex> hold(lock);
        --running;
        return nullptr;
    }
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool open = false;
    static inline int running = 0;
};

class ChangeFollowTest : public HostTreeProgram {
protected:
    // Each piece of work runs while the window goes on, so walks run while
    // it writes; once the program says it followed, the drive equals the disk.
    void ExpectFollowed(const char* what, const std::string& command) {
        SCOPED_TRACE(what);
        const uint64_t before = AppliedRescanCount();
        ASSERT_TRUE(RunAlongside(root, command)) << command;
        ASSERT_TRUE(WaitFollowed(before));
        ExpectDriveEqualsDisk();
    }
};

// New folders are watched before they are listed: what is made in them
// while the walk that found them runs is followed too.
TEST_F(ChangeFollowTest, AsAUserNewFoldersFilledAtOnceEndEqualToTheDisk) {
    if (!InUnprivilegedCopy()) {
        const int result = RunThisTestUnprivileged();
        if (result == UNPRIVILEGED_CANNOT_RUN) GTEST_SKIP() << "an ordinary user may not run this test program here";
        EXPECT_EQ(result, 0);
        return;
    }
    // An archive of 3,000 files in 20 folders, beside the tree.
    ASSERT_EQ(std::system(("cd '" + base + "' && mkdir pack && cd pack && for d in $(seq 1 20); do mkdir -p t/$d && "
                           "seq 1 150 | sed \"s|^|t/$d/f|\" | xargs touch; done && tar cf ../many.tar t")
                              .c_str()),
              0);
    // A whole file system is no user's to watch: inotify it is.
    StartFollowing(true);
    ASSERT_TRUE(Show({u"\\", u"a"}));
    {
        // A new folder is listed by the walk its creation brings; what is
        // written in it before that walk is put in place is followed too.
        SCOPED_TRACE("a new folder written to after its walk listed it");
        const uint64_t before = AppliedRescanCount();
        WalkGate gate;
        Run("mkdir a/new");
        ASSERT_TRUE(WaitUntil([] { return RescanningFolder() != nullptr; }));
        {
            NestedLoop question;
            gate.Open();
            ASSERT_TRUE(WaitUntil([] { return !WalkGate::Listing(); }));
            Run("head -c 50000 /dev/urandom > a/new/late.bin");
        }
        ASSERT_TRUE(WaitFollowed(before));
        ExpectDriveEqualsDisk();
    }
    const struct {
        const char* what;
        const char* command;
    } work[] = {
        {"a new folder filled at once", "mkdir a/other && head -c 50000 /dev/urandom > a/other/data.bin"},
        {"a burst of 5,000 files in a new folder", "mkdir burst && cd burst && seq 1 5000 | xargs touch"},
        {"new nested folders filled at once",
         "mkdir -p n/x/y/z n/p/q && for d in n n/x n/x/y n/x/y/z n/p n/p/q; do "
         "seq 1 400 | sed \"s|^|$d/f|\" | xargs touch; done"},
        {"an archive of many files unpacked", "tar xf ../many.tar"},
    };
    for (const auto& [what, command] : work) ExpectFollowed(what, command);

    // From the close of a new file to its row in the listed folder: measured,
    // never asserted.
    ASSERT_EQ(listedPlace, Item({u"\\", u"a"}));
    Run("echo seen > a/seen.txt");
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(WaitUntil([] { return ShownRowNamed(u"seen.txt") >= 0; }, 60000));
    std::printf("a new file's row showed %lld ms after its close\n", static_cast<long long>(shown.elapsed()));
}

// A folder gone from where it was watched: its parent is walked again, and a
// folder moved is followed at its new place.
class GoneFolderTest : public ChangeFollowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GoneFolderTest, RemovedAndMovedFoldersAreFollowed) {
    StartFollowing(GetParam());
    ExpectFollowed("a folder removed", "rm -r a/sub");
    EXPECT_EQ(Item({u"\\", u"a", u"sub"}), nullptr);
    ExpectFollowed("a folder moved", "mv c/one c/moved");
    ExpectFollowed("then written to", "head -c 5000 /dev/urandom > c/moved/late.bin && mkdir c/moved/inner && "
                                      "echo in > c/moved/inner/f");
    EXPECT_NE(Item({u"\\", u"c", u"moved", u"inner", u"f"}), nullptr);
    // The files of a folder change while it is removed: the events of the
    // folder gone lead to the nearest folder still there.
    ExpectFollowed("a folder removed while its files changed",
                   "mkdir -p b/gone/deeper && for i in $(seq 1 200); do echo $i > b/gone/deeper/f$i; "
                   "done && rm -r b/gone");
}

INSTANTIATE_TEST_SUITE_P(WholeFileSystemAndFolders, GoneFolderTest, ::testing::Bool());

// The kernel's queue of events is made tiny while the window's watch is
// made, so a burst overflows it.
class MissedChangesTest : public ChangeFollowTest {
protected:
    static constexpr const char* QUEUE = "/proc/sys/fs/inotify/max_queued_events";
    void SetUp() override {
        ChangeFollowTest::SetUp();
        std::ifstream(QUEUE) >> queued;
        if (getuid() != 0 || queued.empty()) GTEST_SKIP() << "the kernel's queue of events can be set by root only";
    }
    void TearDown() override {
        if (!queued.empty()) SetQueue(queued);
        ChangeFollowTest::TearDown();
    }
    static bool SetQueue(const std::string& size) {
        std::ofstream file(QUEUE);
        file << size;
        file.close();
        return file.good();
    }
    std::string queued;
};

TEST_F(MissedChangesTest, AnOverflowMarksTheDriveStaleUntilItIsWalkedAgainWhole) {
    watchWholeFileSystems = false;
    followChanges = true;
    Start();
    // The queue's size is taken when the watch is made, at the scan's end.
    ASSERT_TRUE(SetQueue("16"));
    ScanStore();
    ASSERT_TRUE(SetQueue(queued));
    ASSERT_TRUE(ChangesSettled());
    const QString note = StringText(STR_WATCH_MISSED).arg(DisplayName(u"\\"));
    const uint64_t before = AppliedRescanCount();
    {
        // A question open: nothing is put in place, and the note stays.
        NestedLoop question;
        Run("for d in a a/sub b c/one c/two; do seq 1 300 | sed \"s|^|$d/burst|\" | xargs touch; done");
        ASSERT_TRUE(WaitUntil([&note] { return statusBar->accessibleName() == note; }));
    }
    // Only a walk of the whole drive finds every file the lost events told of.
    ASSERT_TRUE(WaitFollowed(before));
    ExpectDriveEqualsDisk();
    EXPECT_NE(statusBar->accessibleName(), note);
}

// A storage card of its own (an ext4 image) inside the fixture, scanned and
// so watched: unmounted, it leaves the drives; covered by another file
// system, it is unscanned again. Either way the window goes on.
class UnmountTest : public ChangeFollowTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        ChangeFollowTest::SetUp();
        if (getuid() != 0) GTEST_SKIP() << "mounting a card file system needs root";
        const std::string made = Output(
            "cd '" + base + "' && truncate -s 16M card.img cover.img && mkfs.ext4 -q -F card.img >/dev/null 2>&1 && "
            "mkfs.ext4 -q -F cover.img >/dev/null 2>&1 && mkdir tree/card && "
            "mount -o loop card.img tree/card >/dev/null 2>&1 && echo mounted");
        if (made.find("mounted") == std::string::npos)
            GTEST_SKIP() << "this machine cannot loop-mount an ext4 image (no loop device or no permission)";
        mounted = true;
        Run("mkdir card/docs && head -c 30000 /dev/urandom > card/docs/on-card.bin");
    }
    void TearDown() override {
        ChangeFollowTest::TearDown();
        while (mounted && umount2((root + "/card").c_str(), MNT_DETACH) == 0) {
        }
    }
    static std::string Output(const std::string& command) {
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
            pclose(pipe);
        }
        return text;
    }
    bool mounted = false;
};

TEST_P(UnmountTest, AWatchedCardCanBeUnmountedAndItsScanGoes) {
    const auto [whole, covered] = GetParam();
    StartFollowing(whole);
    ItemNode* card = Item({u"card"});
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(Show({u"card"}));
    ASSERT_TRUE(Show({u"card", u"docs"}));
    ASSERT_TRUE(card->flags & ITEM_SCANNED);
    ASSERT_TRUE(WaitUntil(ChangesSettled));

    if (covered) {
        Run("mount -o loop ../cover.img card && mkdir card/other");
        ASSERT_TRUE(WaitUntil([card] { return !(card->flags & ITEM_SCANNED) && ChangesSettled(); }));
        EXPECT_EQ(listedPlace, rootItem);
        ASSERT_NE(Node({u"card"}), nullptr);
        ExpectConsistentTree();
        // Shown again, it is the file system there now.
        ASSERT_TRUE(Show({u"card"}));
        EXPECT_NE(Item({u"card", u"other"}), nullptr);
        EXPECT_EQ(Item({u"card", u"docs"}), nullptr);
    } else {
        // Nothing of the window holds the card's file system.
        Run("umount card");
        ASSERT_TRUE(WaitUntil([card] { return (card->flags & ITEM_REMOVED) && ChangesSettled(); }));
        EXPECT_EQ(listedPlace, rootItem);
        EXPECT_EQ(Node({u"card"}), nullptr);
        ExpectConsistentTree();
        // Its mount point is a folder of the store again.
        ASSERT_TRUE(Show({u"\\"}));
        ExpectDriveEqualsDisk();
    }
    // The window goes on following the store.
    const uint64_t before = AppliedRescanCount();
    Run("echo after > a/after.txt");
    ASSERT_TRUE(WaitFollowed(before));
    ExpectDriveEqualsDisk();
}

INSTANTIATE_TEST_SUITE_P(WholeFileSystemAndFolders, UnmountTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace
