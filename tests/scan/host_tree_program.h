// The started program on a drive rooted at a host folder of its own, with a
// small tree in it: helpers to change the disk as another process does, to
// wait for the program's own word that it followed, and to hold the tree
// against du and find.
#pragma once

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "browse_program.h"
#include "platform/host_device.h"
#include "scan/change_follow.h"
#include "scan/folder_rescan.h"
#include "support/host_files.h"

class HostTreeProgram : public BrowseProgram {
protected:
    void SetUp() override {
        BrowseProgram::SetUp();
        ASSERT_TRUE(folder.isValid());
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(folder.path().toLocal8Bit().constData(), resolved), nullptr);
        base = resolved;
        root = base + "/tree";
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        Run("mkdir -p a/sub/deep b c/one c/two && head -c 1000 /dev/urandom > a/f1 && "
            "head -c 3000 /dev/urandom > a/f2 && head -c 7000 /dev/urandom > a/keep.txt && "
            "head -c 9000 /dev/urandom > a/sub/x && head -c 500 /dev/urandom > a/sub/deep/y && "
            "head -c 200000 /dev/urandom > b/big.bin && echo m > a/moveme.txt && echo c > c/one/z");
        watchWholeFileSystems = true;
        folderWatchLimit = SIZE_MAX;
    }
    void TearDown() override {
        BrowseProgram::TearDown();
        watchWholeFileSystems = true;
        folderWatchLimit = SIZE_MAX;
        followChanges = true;
    }

    // The program on the tree. Following stays as the test set it, not as
    // the settings store keeps it.
    void Start() {
        host = std::make_unique<HostDevice>(root);
        SetDevice(host.get());
        const bool follow = followChanges;
        BrowseProgram::Start(1000, 700);
        followChanges = follow;
    }

    // The program following the disk, with one mark on the tree's file
    // system where it may (wholeFileSystems) or folder by folder; the tree
    // scanned and listed.
    void StartFollowing(bool wholeFileSystems) {
        watchWholeFileSystems = wholeFileSystems;
        followChanges = true;
        Start();
        ScanStore();
    }

    // Runs a shell command in the tree: another process changes the disk.
    void Run(const std::string& command) {
        ASSERT_EQ(std::system(("cd '" + root + "' && " + command).c_str()), 0) << command;
    }

    // The same, while the window goes on: the program follows the disk as it
    // changes, not once it is done.
    static bool RunAlongside(const std::string& directory, const std::string& command) {
        QProcess shell;
        shell.setWorkingDirectory(QString::fromStdString(directory));
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
        if (!shell.waitForStarted(10000)) return false;
        WaitUntil([&shell] { return shell.state() == QProcess::NotRunning; }, 120000);
        return shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    }

    // The drive's listed total and entry count against du and find.
    void ExpectDriveEqualsDisk() {
        ItemNode* drive = Item({u"\\"});
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(static_cast<long long>(SumVisibleTotals(drive->children, drive->childCount)),
                  Du("-B1", root) - OwnBlocks(root));
        EXPECT_EQ(CountEntries(drive), CountOnDisk());
        ExpectConsistentTree();
    }

    static long long CountEntries(const ItemNode* folder) {
        long long count = 0;
        for (uint32_t i = 0; i < folder->childCount; ++i) {
            // The object store's database folder is no entry of the disk.
            if (folder->children[i].flags & (ITEM_REMOVED | ITEM_DATABASE)) continue;
            count += 1 + CountEntries(&folder->children[i]);
        }
        return count;
    }
    // The entries of the tree's own file system: a mount point belongs to
    // the file system mounted there, as in the program's listings.
    long long CountOnDisk() {
        std::string command = "find '" + root + "' -mindepth 1 -xdev -printf '%D\\n' | grep -cx \"$(stat -c %d '" +
                              root + "')\"";
        FILE* pipe = popen(command.c_str(), "r");
        long long value = -1;
        if (pipe && std::fscanf(pipe, "%lld", &value) != 1) value = -1;
        if (pipe) pclose(pipe);
        return value;
    }

    // Waits for the program's own word that what happened on disk is in the
    // tree: at least one more rescan put in place, and nothing left to follow.
    static bool WaitFollowed(uint64_t before) {
        return WaitUntil([before] { return AppliedRescanCount() > before && ChangesSettled(); }, 60000);
    }

    QTemporaryDir folder;
    std::string base;  // holds the tree and whatever the test keeps beside it
    std::string root;
    std::unique_ptr<HostDevice> host;
};
