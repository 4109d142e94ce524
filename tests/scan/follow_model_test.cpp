// Following the disk under changes another process makes: it creates,
// writes, truncates, renames within and across folders, replaces folders and
// files by new ones of the same name, removes, links (hard and symbolic),
// closes folders (mode 000), tags caches and, as root, bind-mounts a folder
// inside itself, while the window follows with some entries of the listed
// folder marked. Once the program says it has followed, its tree equals a
// fresh scan of the drive entry by entry, its total equals du's, and every
// entry still marked is the object the user marked. As root one fanotify
// mark watches the file system; as an ordinary user (this test started
// again as "nobody") inotify watches each folder.
//
// Seeded random changes: a seed gives the same changes again (the rescans'
// timing aside); VOLUMETRA_FOLLOW_SEEDS=first:count picks the seeds, and
// bench/run_follow_seeds.sh runs a thousand each way. Beside them, the
// smallest changes that each showed a tree unlike the disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <QProcess>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "browse_program.h"
#include "deletion/marks.h"
#include "model/item_tree.h"
#include "model/text.h"
#include "platform/command_actions.h"
#include "platform/host_device.h"
#include "platform/host_names.h"
#include "scan/change_follow.h"
#include "scan/exclusions.h"
#include "scan/folder_rescan.h"
#include "support/change_script.h"
#include "support/host_files.h"
#include "support/modal_answers.h"
#include "support/settings_folder.h"
#include "support/tree_difference.h"
#include "support/unprivileged.h"
#include "views/contents_list.h"

extern char** environ;

namespace {

enum FollowMode {
    FOLLOW_AS_ROOT,  // one fanotify mark on the file system
    FOLLOW_AS_USER,  // "nobody": inotify on each folder
};

// Set in the environment of this test started again as "nobody".
constexpr char FOLLOW_AS_USER_VARIABLE[] = "VOLUMETRA_FOLLOW_AS_USER";
constexpr int FOLLOW_SETUP_PARTS = 4;
constexpr int FOLLOW_SETUP_CHANGES = 6;
constexpr int FOLLOW_ROUND_CHANGES = 10;
constexpr int FOLLOW_ROUNDS = 2;
constexpr uint32_t FOLLOW_MARKS = 3;
// Generous: the program's own signal ends the wait.
constexpr int FOLLOW_TIMEOUT_MS = 20000;

const char* ModeName(FollowMode mode) { return mode == FOLLOW_AS_ROOT ? "root (fanotify)" : "user (inotify)"; }

// VOLUMETRA_FOLLOW_SEEDS=first:count, or a few.
void FollowSeeds(uint32_t* first, uint32_t* count) {
    *first = 1;
    *count = 3;
    const QStringList parts = qEnvironmentVariable("VOLUMETRA_FOLLOW_SEEDS").split(QLatin1Char(':'));
    if (parts.size() != 2) return;
    bool firstRead = false, countRead = false;
    const uint32_t from = parts[0].toUInt(&firstRead);
    const uint32_t many = parts[1].toUInt(&countRead);
    if (firstRead && countRead) {
        *first = from;
        *count = many;
    }
}

// mountinfo writes a blank, a tab, a newline or a backslash as \ooo.
std::string UnescapedMountPoint(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out.push_back(static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// An entry the user marked: where, and which object. It is held open while
// the run lasts, so its inode number goes to no new entry.
struct Mark {
    std::string path;  // below the fixture's top, host bytes
    ino_t inode;
    int held;
};

// One run's fixture: the drive's folder, the marks, and every change made;
// mounts and closed folders are undone when it goes, so that it can be
// removed.
struct FollowFixture {
    FollowFixture() {
        char resolved[PATH_MAX];
        if (!folder.IsValid() || !realpath(folder.root.c_str(), resolved)) return;
        top = std::string(resolved) + "/tree";
        if (mkdir(top.c_str(), 0755) != 0) top.clear();
    }
    ~FollowFixture() {
        for (const Mark& mark : marks) close(mark.held);
        if (top.empty()) return;
        std::ifstream table("/proc/self/mountinfo");
        std::vector<std::string> mounts;
        for (std::string line; std::getline(table, line);) {
            std::istringstream fields(line);
            std::string id, parent, numbers, root, point;
            fields >> id >> parent >> numbers >> root >> point;
            point = UnescapedMountPoint(point);
            if (point.compare(0, top.size() + 1, top + "/") == 0) mounts.push_back(point);
        }
        for (size_t k = mounts.size(); k-- > 0;) umount2(mounts[k].c_str(), MNT_DETACH);
        if (std::system(("chmod -R u+rwx " + ShellQuoted(top)).c_str()) != 0) {
            // What stays closed is left in the temporary folder.
        }
    }
    FollowFixture(const FollowFixture&) = delete;
    FollowFixture& operator=(const FollowFixture&) = delete;

    // Runs script with bash in the fixture's top: another process changes
    // the disk. When it ends is for the caller to wait on.
    bool StartScript(QProcess* process, const std::string& script) {
        const std::string file = folder.root + "/changes.sh";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << script;
        process->setWorkingDirectory(QString::fromStdString(top));
        process->setStandardErrorFile(QString::fromStdString(folder.root + "/errors.txt"), QIODevice::Append);
        process->start(QStringLiteral("bash"), {QString::fromStdString(file)});
        return process->waitForStarted();
    }

    FixtureFolder folder;
    std::string top;
    std::vector<Mark> marks;
    std::string scripts;  // every change made, for the report
};

// The item at a path below drive in host bytes; none when one is missing.
ItemNode* ItemAt(ItemNode* drive, const std::string& path) {
    ItemNode* item = drive;
    for (size_t start = 0; item && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::vector<char16_t> name;
        DecodeHostName(path.data() + start, end - start, &name);
        name.push_back(0);
        item = FindChildByName(item, name.data());
        start = end + 1;
    }
    return item;
}

// A path as du's --exclude takes it: its wildcards written literally.
std::string LiteralGlob(const std::string& path) {
    std::string glob;
    for (char c : path) {
        if (c == '\\' || c == '*' || c == '?' || c == '[') glob.push_back('\\');
        glob.push_back(c);
    }
    return glob;
}

// The options that make du leave out the cache folders a scan left out.
void AddCacheExcludes(const ItemNode* folder, const ItemNode* top, const std::string& hostTop, std::string* options) {
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        const ItemNode* child = &folder->children[i];
        if (!(child->flags & ITEM_FOLDER)) continue;
        if (child->flags & ITEM_EXCLUDED)
            *options += " --exclude=" + ShellQuoted(LiteralGlob(hostTop + "/" + HostPathBelow(child, top)));
        else
            AddCacheExcludes(child, top, hostTop, options);
    }
}

// Every entry below folder that carries a mark.
void CollectMarked(const ItemNode* folder, std::vector<const ItemNode*>* marked) {
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        const ItemNode* child = &folder->children[i];
        if (child->flags & ITEM_REMOVED) continue;
        if (child->flags & ITEM_MARKED) marked->push_back(child);
        CollectMarked(child, marked);
    }
}

std::string PrintableScript(const std::string& script) {
    std::string out;
    size_t start = 0;
    for (size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1)
        out += PrintablePath(script.substr(start, end - start)) + "\n";
    return out;
}

// The window following a fixture: its start, a folder listed and marked,
// changes made and waited for, and the tree compared with the disk.
class FollowTest : public BrowseProgram {
protected:
    void SetUp() override {
        BrowseProgram::SetUp();
        // Caches are left out, as --exclude-caches asks for the window.
        WindowExcludes().Clear();
        WindowExcludes().SetCaches(true);
        windowExcludesGiven = true;
        watchWholeFileSystems = true;
        folderWatchLimit = SIZE_MAX;
        followChanges = true;
    }
    void TearDown() override {
        BrowseProgram::TearDown();
        WindowExcludes().Clear();
        windowExcludesGiven = false;
    }

    // Whether this run of the test is to follow here: in the root mode, and
    // in the user mode as an ordinary user; as root it starts this test
    // again as "nobody" instead (with a runtime and temporary folder of its
    // own) and takes that run's result.
    static bool FollowsHere(FollowMode mode) {
        if (mode == FOLLOW_AS_ROOT || geteuid() != 0 || std::getenv(FOLLOW_AS_USER_VARIABLE)) return true;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::vector<std::string> arguments = {
            "scan_tests", std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
        std::vector<std::string> environment = {std::string(FOLLOW_AS_USER_VARIABLE) + "=1"};
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0 &&
                entry.rfind("GTEST_OUTPUT=", 0) != 0)
                environment.push_back(entry);
        }
        EXPECT_EQ(RunSelfUnprivileged(arguments, environment), 0)
            << "the run as \"nobody\" failed; its output is above";
        return false;
    }

    // Makes the fixture with setup (run to its end), then starts the window
    // on it and scans the drive; follow (the rest of the run) gives the first
    // difference from the disk, or "". The window closes at the end.
    template <typename Follow>
    std::string RunWindow(FollowFixture* fixture, const std::string& setup, Follow follow) {
        fixture->scripts += "# before the window\n" + setup;
        QProcess process;
        if (!fixture->StartScript(&process, setup) || !process.waitForFinished(FOLLOW_TIMEOUT_MS))
            return "the fixture could not be made";
        TemporarySettingsFolder settingsOfRun;
        HostDevice host(fixture->top);
        SetDevice(&host);
        Start();
        ItemNode* drive = ScanStore();
        std::string difference = drive && (drive->flags & ITEM_SCANNED) ? follow(drive) : "the drive was not scanned";
        EndWindow();
        return difference;
    }

    // Lists the folder at path and marks the entries picked says, the way
    // the user does, remembering each by its path and inode. False when the
    // folder cannot be listed.
    static bool ListAndMark(FollowFixture* fixture, ItemNode* drive, const std::string& path,
                            const std::function<bool(const ItemNode*)>& picked) {
        ItemNode* place = ItemAt(drive, path);
        if (!place || !ShowItem(place)) return false;
        for (int row = 0; row < ShownRowCount(); ++row) {
            ItemNode* item = ShownRow(row)->item;
            if (!item || (item->flags & ITEM_DATABASE) || !picked(item)) continue;
            SelectOnlyRow(row);
            MarkSelection(listPane, CMD_DELETE);
            if (!(item->flags & ITEM_MARKED)) continue;
            const std::string marked = JoinPath(path, HostPathBelow(item, place));
            const int held = open((fixture->top + "/" + marked).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat facts;
            if (held >= 0 && fstat(held, &facts) == 0)
                fixture->marks.push_back(Mark{marked, facts.st_ino, held});
            else if (held >= 0)
                close(held);
        }
        return true;
    }

    // Makes the changes of script while the window follows, waits for the
    // program's word that it followed, then compares.
    static std::string FollowScript(FollowFixture* fixture, const std::string& script, const std::string& label) {
        fixture->scripts += "# " + label + "\n" + script;
        QProcess process;
        const uint64_t before = AppliedRescanCount();
        if (!fixture->StartScript(&process, script)) return "the changes could not be started";
        if (!WaitUntil([&process] { return process.state() == QProcess::NotRunning; }, FOLLOW_TIMEOUT_MS))
            return "the changes did not end";
        const bool followed = WaitUntil(
            [before] { return AppliedRescanCount() > before && ChangesSettled() && Settled(); }, FOLLOW_TIMEOUT_MS);
        const std::string difference = DifferenceFromDisk(*fixture);
        // A change the program never saw: what it shows meanwhile tells which.
        if (!followed) return label + ": the program did not say it followed; " + difference;
        return difference.empty() ? "" : label + ": " + difference;
    }

    // Selects item's node in the folder tree and waits until it is listed.
    static bool ShowItem(ItemNode* item) {
        std::vector<ItemNode*> chain;
        for (ItemNode* at = item; at && !(at->flags & ITEM_ROOT); at = at->parent) chain.push_back(at);
        QTreeWidgetItem* node = TreeRootNode();
        for (size_t k = chain.size(); node && k-- > 0;) node = FindTreeChild(node, chain[k]);
        if (!node) return false;
        Select(node);
        return WaitSettled() && listedPlace == item;
    }

    // The tree against a fresh scan of the drive, its total against du, and
    // its marks against what the user marked: the first difference, or "".
    static std::string DifferenceFromDisk(const FollowFixture& fixture) {
        ItemNode* drive = Item({u"\\"});
        if (!drive) return "the drive is gone";
        ItemNode fresh = *drive;
        fresh.children = nullptr;
        fresh.childCount = 0;
        fresh.flags &= ~(ITEM_SCANNED | ITEM_UNREADABLE | ITEM_INCOMPLETE | ITEM_HOLDS_EXCLUDED | ITEM_MARKED);
        ScanEngine engine(Device());
        engine.SetExcludes(&WindowExcludes());
        if (!engine.Start(&fresh, 0, nullptr)) return "no fresh scan could start";
        engine.WaitUntilEnded();
        if (engine.Finish() != SCAN_COMPLETE) return "the fresh scan did not end complete";
        std::string difference = FirstTreeDifference(drive, &fresh);
        constexpr uint32_t DRIVE_FLAGS = ITEM_INCOMPLETE | ITEM_HOLDS_EXCLUDED;
        if (difference.empty() && ((drive->flags ^ fresh.flags) & DRIVE_FLAGS))
            difference = "the drive's flags 0x" + QString::number(drive->flags & DRIVE_FLAGS, 16).toStdString() +
                         " in the window, 0x" + QString::number(fresh.flags & DRIVE_FLAGS, 16).toStdString() +
                         " in a fresh scan";
        std::string duOptions = "-B1";
        AddCacheExcludes(&fresh, &fresh, fixture.top, &duOptions);
        FreeItemArray(fresh.children, fresh.childCount);
        if (!difference.empty()) return difference;

        const long long du = Du(duOptions, fixture.top) - OwnBlocks(fixture.top);
        const long long listedTotal = static_cast<long long>(SumVisibleTotals(drive->children, drive->childCount));
        if (listedTotal != du)
            return "the drive's total is " + std::to_string(listedTotal) + ", du -B1 says " + std::to_string(du);
        return MarkDifference(fixture, drive);
    }

    static std::string MarkDifference(const FollowFixture& fixture, const ItemNode* drive) {
        std::vector<const ItemNode*> marked;
        CollectMarked(drive, &marked);
        for (const ItemNode* item : marked) {
            const std::string path = HostPathBelow(item, drive);
            const Mark* mark = nullptr;
            for (const Mark& made : fixture.marks) {
                if (made.path == path) mark = &made;
            }
            if (!mark) return PrintablePath(path) + ": marked, where the user marked nothing";
            struct stat facts;
            const bool there = lstat((fixture.top + "/" + path).c_str(), &facts) == 0;
            if (item->fileId != mark->inode || !there || facts.st_ino != mark->inode)
                return PrintablePath(path) + ": the mark sits on inode " + std::to_string(item->fileId) +
                       (there ? " (" + std::to_string(facts.st_ino) + " on disk)" : " (gone from disk)") +
                       ", the user marked inode " + std::to_string(mark->inode);
        }
        uint32_t listedMarks = 0;
        for (uint32_t i = 0; listedPlace && i < listedPlace->childCount; ++i)
            listedMarks += (listedPlace->children[i].flags & (ITEM_MARKED | ITEM_REMOVED)) == ITEM_MARKED;
        if (listedMarks != markedCount)
            return "the marks count says " + std::to_string(markedCount) + ", the listed folder holds " +
                   std::to_string(listedMarks) + " marked";
        return "";
    }

    // Unmarks, closes the window (answering a question about marks left
    // over) and takes the end of the event loop its destruction asks for.
    void EndWindow() {
        if (listPane && ShownRowCount() > 0) {
            SelectAllRows();
            MarkSelection(listPane, CMD_UNDELETE);
        }
        {
            ModalAnswers yes([](QWidget* modal) { ClickMessageButton(modal, QMessageBox::Yes); });
            Stop();
        }
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        SetDevice(&device);
    }
};

// Seeded random changes, first made into a fixture, then in rounds while the
// window follows with a random folder listed and some of its entries marked.
class FollowSeedsTest : public FollowTest, public ::testing::WithParamInterface<FollowMode> {
protected:
    std::string RunSeed(uint32_t seed, FollowFixture* fixture) {
        ChangeScript changes(seed, GetParam() == FOLLOW_AS_ROOT);
        // Aimed at one folder after another, so that the tree grows deep.
        std::string setup;
        for (int part = 0; part < FOLLOW_SETUP_PARTS; ++part) {
            const std::vector<std::string> folders = changes.OpenFolders();
            setup += changes.Changes(FOLLOW_SETUP_CHANGES, folders[changes.Random()() % folders.size()]);
        }
        return RunWindow(fixture, setup, [&](ItemNode* drive) -> std::string {
            // A folder that can be listed and has entries.
            std::vector<std::string> folders = changes.OpenFolders();
            std::shuffle(folders.begin(), folders.end(), changes.Random());
            std::string listed;
            bool shown = false;
            for (const std::string& path : folders) {
                const ItemNode* item = ItemAt(drive, path);
                if (!item || !item->childCount || (item->flags & (ITEM_EXCLUDED | ITEM_FOLDER_AGAIN))) continue;
                listed = path;
                const uint32_t rows = item->childCount;
                shown = ListAndMark(fixture, drive, path,
                                    [&](const ItemNode*) { return changes.Random()() % rows < FOLLOW_MARKS; });
                if (shown) break;
            }
            if (!shown) return "no folder could be listed";
            for (int round = 1; round <= FOLLOW_ROUNDS; ++round) {
                const std::string label = "round " + std::to_string(round) + ", " + PrintablePath(listed) + " listed";
                const std::string script = changes.Changes(FOLLOW_ROUND_CHANGES, listed);
                const std::string difference = FollowScript(fixture, script, label);
                if (!difference.empty()) return difference;
            }
            return std::string();
        });
    }
};

TEST_P(FollowSeedsTest, RandomChangesEndInATreeThatEqualsAFreshScan) {
    if (GetParam() == FOLLOW_AS_ROOT && geteuid() != 0)
        GTEST_SKIP() << "a whole file system's mark and bind mounts need root";
    if (!FollowsHere(GetParam())) return;
    uint32_t first = 0, count = 0;
    FollowSeeds(&first, &count);
    uint32_t differing = 0;
    for (uint32_t seed = first; seed - first < count; ++seed) {
        FollowFixture fixture;
        ASSERT_FALSE(fixture.top.empty());
        const std::string difference = RunSeed(seed, &fixture);
        std::printf("follow seed %u, %s: %s\n", seed, ModeName(GetParam()),
                    difference.empty() ? "same as a fresh scan" : difference.c_str());
        if (difference.empty()) continue;
        ++differing;
        ADD_FAILURE() << "seed " << seed << ", " << ModeName(GetParam()) << ": " << difference << "\nchanges:\n"
                      << PrintableScript(fixture.scripts);
    }
    std::printf("%s: %u of %u differ\n", ModeName(GetParam()), differing, count);
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Modes, FollowSeedsTest, ::testing::Values(FOLLOW_AS_ROOT, FOLLOW_AS_USER),
                         [](const ::testing::TestParamInfo<FollowMode>& info) {
                             return std::string(info.param == FOLLOW_AS_ROOT ? "Root" : "User");
                         });

// The smallest changes that each showed a tree unlike the disk: a fixture,
// the folder listed with the entries marked, and the change.
struct FollowCase {
    const char* name;
    std::string setup;
    const char* listed;
    std::vector<std::string> marked;
    std::string change;
    bool needsRoot = false;  // it mounts
};

const std::string FOLLOW_CACHE_FOLDER =
    "mkdir -p a/c && head -c 5000 /dev/urandom > a/c/x && " + CacheTagCommand("a/c", true);

const FollowCase FOLLOW_CASES[] = {
    {"MarkedFileReplaced", "mkdir a && echo one > a/f && echo two > a/g", "a", {"f"}, "rm a/f && echo new > a/f"},
    {"MarkedFileRenamedOver", "mkdir a && echo one > a/f && echo two > a/g", "a", {"f"}, "mv a/g a/f"},
    {"MarkedFolderReplaced", "mkdir -p a/sub && echo x > a/sub/x", "a", {"sub"}, "rm -r a/sub && mkdir a/sub"},
    {"ListedFolderRemoved", "mkdir a && echo one > a/f && echo two > f", "a", {"f"}, "rm -r a"},
    {"ListedFolderCarriedOver", "mkdir -p a/b && echo x > a/b/x", "a/b", {"x"}, "echo y > a/new"},
    {"FolderMovedAwayAndMadeAgain", "mkdir -p a/sub b && head -c 5000 /dev/urandom > a/sub/x", "", {},
     "mv a/sub b/moved && mkdir a/sub"},
    {"FolderRemovedAndMadeAgain", "mkdir -p a/sub && head -c 5000 /dev/urandom > a/sub/x", "", {},
     "rm -r a/sub && mkdir a/sub"},
    {"FolderMadeACache", "mkdir -p a/c && head -c 5000 /dev/urandom > a/c/x", "", {}, CacheTagCommand("a/c", true)},
    {"CacheTagRemoved", FOLLOW_CACHE_FOLDER, "", {}, "rm a/c/CACHEDIR.TAG"},
    {"CacheTagEmptied", FOLLOW_CACHE_FOLDER, "", {}, "truncate -s 0 a/c/CACHEDIR.TAG"},
    {"CacheFolderCarriedOver", FOLLOW_CACHE_FOLDER, "", {}, "echo y > a/new"},
    {"FolderOpenedAgain", "mkdir -p a/sub && echo x > a/sub/x && chmod 000 a/sub", "", {}, "chmod 755 a/sub"},
    {"NewFolderFilledLater", "mkdir a", "", {}, "mkdir a/new && sleep 1 && head -c 5000 /dev/urandom > a/new/x"},
    {"HardLinkWrittenThroughAnother", "mkdir a b && head -c 8000 /dev/urandom > a/f && ln a/f b/g", "", {},
     "head -c 50000 /dev/urandom >> b/g"},
    {"LinkWrittenThenReplaced", "mkdir a && head -c 8000 /dev/urandom > f && ln f a/g", "", {},
     "head -c 50000 /dev/urandom >> a/g && rm a/g && echo new > a/g"},
    {"SecondLinkInAnotherFolder", "mkdir a b && head -c 8000 /dev/urandom > a/f", "", {}, "ln a/f b/g"},
    {"FolderMountedInsideItself", "mkdir -p a/x && echo y > a/y", "", {},
     "mkdir a/x/again && mount --bind a a/x/again && : > a/x/.noted && rm a/x/.noted", true},
};

void PrintTo(const FollowCase& test, std::ostream* out) { *out << test.name; }

class FollowCaseTest : public FollowTest,
                       public ::testing::WithParamInterface<std::tuple<FollowCase, FollowMode>> {};

TEST_P(FollowCaseTest, TheChangeEndsInATreeThatEqualsAFreshScan) {
    const FollowCase& test = std::get<0>(GetParam());
    const FollowMode mode = std::get<1>(GetParam());
    if ((mode == FOLLOW_AS_ROOT || test.needsRoot) && geteuid() != 0) GTEST_SKIP() << "it needs root";
    if (!FollowsHere(mode)) return;
    FollowFixture fixture;
    ASSERT_FALSE(fixture.top.empty());
    const std::string difference = RunWindow(&fixture, test.setup, [&](ItemNode* drive) -> std::string {
        const auto named = [&test](const ItemNode* item) {
            std::string name;
            EncodeHostPath(item->name, TextLength(item->name), &name);
            return std::find(test.marked.begin(), test.marked.end(), name) != test.marked.end();
        };
        if (!ListAndMark(&fixture, drive, test.listed, named))
            return "the place could not be listed: " + (listedPlace ? PrintablePath(HostPathBelow(listedPlace, drive)) : std::string("none")) +
                   " is";
        if (fixture.marks.size() != test.marked.size())
            return "the entries could not be marked: " + std::to_string(fixture.marks.size()) + " are";
        return FollowScript(&fixture, test.change, "the change");
    });
    EXPECT_EQ(difference, "") << ModeName(mode) << "\n" << PrintableScript(fixture.scripts);
}

// Every case in both modes, but a mount, which an ordinary user cannot make.
std::vector<std::tuple<FollowCase, FollowMode>> CasesAndModes() {
    std::vector<std::tuple<FollowCase, FollowMode>> all;
    for (const FollowCase& test : FOLLOW_CASES) {
        all.emplace_back(test, FOLLOW_AS_ROOT);
        if (!test.needsRoot) all.emplace_back(test, FOLLOW_AS_USER);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowCaseTest, ::testing::ValuesIn(CasesAndModes()),
                         [](const ::testing::TestParamInfo<std::tuple<FollowCase, FollowMode>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == FOLLOW_AS_ROOT ? "_Root" : "_User");
                         });

}  // namespace
