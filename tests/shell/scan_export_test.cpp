// volumetra --export FILE [FOLDER] as a process with no display: it writes
// the scan of the device root or a folder as a scan file that ncdu reads
// with its links, to a file or standard output, and refuses a folder or a
// file it cannot use with exit code 2, one line, and no file left behind.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_environment.h"
#include "support/host_files.h"
#include "support/unprivileged.h"
#include "support/scan_file_trees.h"

namespace {

class ScanExportProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.IsValid() && home.isValid());
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(fixture.root.c_str(), resolved), nullptr);
        root = resolved;
        ASSERT_TRUE(BuildScanFileFixture(root));
        ASSERT_NE(realpath(home.path().toLocal8Bit().constData(), resolved), nullptr);
        files = resolved;
    }

    // Runs the built program without any display; at most a minute.
    ProgramRun Run(const std::vector<std::string>& arguments) {
        QStringList list;
        for (const std::string& argument : arguments) list << QString::fromLocal8Bit(argument.c_str());
        return RunProgram(list, ProgramEnvironment(QString::fromStdString(root), home.path(), false), QString(), 60000);
    }

    FixtureFolder fixture;
    QTemporaryDir home;
    std::string root;
    std::string files;
};

TEST_F(ScanExportProcess, ExportsTheDeviceRootThatNcduReadsBackWithItsLinks) {
    std::string ours = files + "/ours.json";
    std::string back = files + "/back.json";
    ProgramRun exported = Run({"--export", ours});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.constData();
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out, "");
    HostScan scan(root);
    ASSERT_EQ(scan.outcome, SCAN_COMPLETE);

    ScanFileContents written = ReadScanFileForTest(ours);
    ASSERT_NE(written.root, nullptr);
    EXPECT_EQ(written.rootPath, root);
    EXPECT_EQ(written.progname, "volumetra");
    ExpectSameEntries(&scan.drive, written.root, true);

    ASSERT_EQ(RunNcdu({"-f", ours, "-o", back}), 0);
    ScanFileContents again = ReadScanFileForTest(back);
    ASSERT_NE(again.root, nullptr);
    EXPECT_EQ(again.rootPath, root);
    ExpectSameEntries(&scan.drive, again.root, false);
    // The device root's own folder is in the file, so what ncdu read sums
    // to du's figure.
    EXPECT_EQ(static_cast<long long>(again.root->total), Du("-B1", root));
    ASSERT_EQ(again.hardLinks.size(), 2u);
    EXPECT_EQ(again.hardLinks[0].fileId, again.hardLinks[1].fileId);
    EXPECT_EQ(again.hardLinks[0].links, 2u);
    struct stat facts;
    ASSERT_EQ(stat((root + "/snapshots/one").c_str(), &facts), 0);
    EXPECT_EQ(again.hardLinks[0].fileId, facts.st_ino);
    EXPECT_EQ(again.hardLinks[0].volumeId, facts.st_dev);
    FreeScanFile(&written);
    FreeScanFile(&again);
}

TEST_F(ScanExportProcess, StandardOutputGetsWhatAFileGets) {
    std::string folder = root + "/docs";
    std::string file = files + "/docs.json";
    ASSERT_EQ(Run({"--export", file, folder}).exitCode, 0);
    ProgramRun piped = Run({"--export", "-", folder});
    ASSERT_EQ(piped.exitCode, 0) << piped.err.constData();
    std::string copy = files + "/piped.json";
    std::ofstream(copy, std::ios::binary).write(piped.out.constData(), piped.out.size());
    ScanFileContents fromFile = ReadScanFileForTest(file);
    ScanFileContents fromPipe = ReadScanFileForTest(copy);
    ASSERT_TRUE(fromFile.root && fromPipe.root);
    EXPECT_EQ(fromPipe.rootPath, folder);
    EXPECT_EQ(fromPipe.root->ownSize, fromFile.root->ownSize);
    EXPECT_NE(fromPipe.root->ownSize, 0u);  // the folder's own size, unlike a drive's
    ExpectSameEntries(fromFile.root, fromPipe.root, true);
    FreeScanFile(&fromFile);
    FreeScanFile(&fromPipe);
}

TEST_F(ScanExportProcess, WhatCannotBeExportedExitsWithTwoAndLeavesNoFile) {
    std::string taken = files + "/taken";
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    struct Case {
        std::string file;
        std::string folder;
        std::string message;
    };
    const Case cases[] = {
        {files + "/a.json", root + "/missing", root + "/missing: no such folder"},
        {files + "/b.json", root + "/top.bin", root + "/top.bin: not a folder"},
        {files + "/missing/c.json", root, files + "/missing/c.json: No such file or directory"},
        {taken, root + "/docs", taken + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.folder);
        ProgramRun exported = Run({"--export", c.file, c.folder});
        EXPECT_EQ(exported.exitCode, 2);
        EXPECT_EQ(exported.err.toStdString(), "volumetra: " + c.message + "\n");
        EXPECT_EQ(exported.out, "");
    }
    // No file and no temporary file: only the folder made above is there.
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_TRUE(std::filesystem::is_empty(taken));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files), {}), 1);
}

// Whether any entry of the tree below folder is named name, or starts with
// prefix.
bool HoldsName(const ItemNode* folder, const std::u16string& name, const std::u16string& prefix) {
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        std::u16string entry = folder->children[i].name;
        if (entry == name || entry.rfind(prefix, 0) == 0) return true;
        if (HoldsName(&folder->children[i], name, prefix)) return true;
    }
    return false;
}

TEST_F(ScanExportProcess, TheFileIsReplacedWholeAndPrivateWhateverTheUmask) {
    const std::string docs = root + "/docs";
    struct stat facts;
    // Into the folder being scanned: the scan holds neither the file nor
    // its temporary (which no longer exists once the export has ended).
    std::string inside = docs + "/scan.json";
    ASSERT_EQ(Run({"--export", inside, docs}).exitCode, 0);
    ScanFileContents read = ReadScanFileForTest(inside);
    ASSERT_NE(read.root, nullptr);
    EXPECT_FALSE(HoldsName(read.root, u"scan.json", u".volumetra-"));
    EXPECT_FALSE(HoldsName(read.root, u"scan.json", u".scan.json"));
    FreeScanFile(&read);
    ASSERT_EQ(unlink(inside.c_str()), 0);

    // A name as long as a name may be.
    std::string longName = files + "/" + std::string(250, 'n');
    ProgramRun longRun = Run({"--export", longName, docs});
    EXPECT_EQ(longRun.exitCode, 0) << longRun.err.constData();
    EXPECT_EQ(stat(longName.c_str(), &facts), 0);

    // A file replaced keeps its mode and owner; a new one is its owner's
    // alone, whatever the umask.
    std::string privateFile = files + "/private.json";
    WriteFile(privateFile, 10);
    ASSERT_EQ(chmod(privateFile.c_str(), 0640), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(privateFile.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(Run({"--export", privateFile, docs}).exitCode, 0);
    ASSERT_EQ(stat(privateFile.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
    if (asRoot) {
        EXPECT_EQ(facts.st_uid, 65534u);
    }
    EXPECT_GT(facts.st_size, 10);
    for (mode_t mask : {mode_t(0), mode_t(022)}) {
        std::string fresh = files + "/fresh" + std::to_string(mask) + ".json";
        mode_t before = umask(mask);
        int code = Run({"--export", fresh, docs}).exitCode;
        umask(before);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(stat(fresh.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 07777, 0600u) << mask;
    }
    // Nothing was left behind.
    for (const auto& entry : std::filesystem::directory_iterator(files))
        EXPECT_NE(entry.path().filename().string().rfind(".volumetra-", 0), 0u) << entry.path();
}

// A file's bytes, to tell it was not touched.
std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(ScanExportProcess, ALinkAtTheFileIsNeverWrittenThroughButADeviceOrPipeIsWrittenInPlace) {
    const std::string docs = root + "/docs";
    struct stat facts;
    // A private file of root's, and a shared sticky folder (as the system's
    // temporary folder is) where another user plants links to it.
    const std::string victim = files + "/victim";
    std::ofstream(victim) << "root's own\n";
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string shared = files + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(files.c_str(), 0755), 0);
    const std::string planted = shared + "/scan.json";
    const std::string dangling = shared + "/dangling.json";
    ASSERT_EQ(RunUnprivileged([&] {
                  return symlink(victim.c_str(), planted.c_str()) == 0 &&
                                 symlink((shared + "/made.json").c_str(), dangling.c_str()) == 0
                             ? 0
                             : 1;
              }),
              0);
    // The user's own link to a file of theirs is not followed either.
    const std::string own = files + "/own.json";
    ASSERT_EQ(symlink("victim", own.c_str()), 0);
    const std::string before = Bytes(victim);
    for (const std::string& name : {planted, dangling, own}) {
        SCOPED_TRACE(name);
        ProgramRun linked = Run({"--export", name, docs});
        EXPECT_EQ(linked.exitCode, 2);
        EXPECT_NE(linked.err.indexOf("volumetra: "), -1);
        ASSERT_EQ(lstat(name.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISLNK(facts.st_mode));
    }
    EXPECT_EQ(Bytes(victim), before);
    ASSERT_EQ(stat(victim.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(shared + "/made.json"));

    // /dev/stdout is a link to the pipe the scan goes to; /dev/null takes it
    // and stays the device it is.
    ProgramRun piped = Run({"--export", "/dev/stdout", docs});
    EXPECT_EQ(piped.exitCode, 0) << piped.err.constData();
    EXPECT_TRUE(piped.out.startsWith("[1,2,")) << piped.out.left(40).constData();
    EXPECT_EQ(Run({"--export", "/dev/null", docs}).exitCode, 0);
    ASSERT_EQ(stat("/dev/null", &facts), 0);
    EXPECT_TRUE(S_ISCHR(facts.st_mode));
}

TEST_F(ScanExportProcess, EntriesThatCouldNotBeReadAreMarkedAndToldOnStandardError) {
    // Listed, not entered: its file's facts cannot be read by an ordinary user.
    // Its name would set a terminal's title if it reached one raw.
    const std::string big = root + "/docs/big\x1b]0;PWNED\x07";
    ASSERT_EQ(mkdir(big.c_str(), 0755), 0);
    WriteFile(big + "/file", 500000);
    ASSERT_EQ(chmod(big.c_str(), 0644), 0);
    std::string out = files + "/unreadable.json";
    ASSERT_EQ(chmod(files.c_str(), 0777), 0);
    QStringList arguments = {QStringLiteral("--export"), QString::fromStdString(out),
                             QString::fromStdString(root + "/docs")};
    QProcessEnvironment environment = ProgramEnvironment(QString::fromStdString(root), home.path(), false);
    ProgramRun run = RunProgram(arguments, environment, QString(), 60000, /*unprivileged=*/true);
    chmod(big.c_str(), 0755);
    // Written whole, but not everything could be read: 1, as du says it.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.toStdString().find("volumetra: " + root + "/docs/big\\033]0;PWNED\\007/file: " +
                                         std::strerror(EACCES) + "\n"),
              std::string::npos)
        << run.err.constData();
    EXPECT_EQ(run.err.indexOf('\x1b'), -1);
    ScanFileContents read = ReadScanFileForTest(out);
    ASSERT_NE(read.root, nullptr);
    const ItemNode* folder = nullptr;
    for (uint32_t i = 0; i < read.root->childCount; ++i) {
        if (std::u16string(read.root->children[i].name).rfind(u"big", 0) == 0) folder = &read.root->children[i];
    }
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->flags & ITEM_UNREADABLE);
    ASSERT_EQ(folder->childCount, 1u);
    EXPECT_TRUE(folder->children[0].flags & ITEM_UNREADABLE);
    EXPECT_TRUE(read.root->flags & ITEM_INCOMPLETE);
    FreeScanFile(&read);
}

TEST_F(ScanExportProcess, ExcludesFromTheCommandLineAreLeftOutAndWrittenAsNcduWritesThem) {
    const std::string patterns = files + "/patterns";
    std::ofstream(patterns) << "*.bin\n\nsnapshots\n";
    const std::string out = files + "/excluded.json";
    ProgramRun run = Run({"--export", out, "--exclude", "top*", "--exclude-from", patterns, "--exclude-caches", root});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ScanFileContents read = ReadScanFileForTest(out);
    ASSERT_NE(read.root, nullptr);
    int leftOut = 0;
    for (uint32_t i = 0; i < read.root->childCount; ++i) {
        const ItemNode& entry = read.root->children[i];
        std::u16string name = entry.name;
        bool wanted = name == u"top.bin" || name == u"snapshots";
        EXPECT_EQ(bool(entry.flags & ITEM_EXCLUDED), wanted) << std::string(name.begin(), name.end());
        if (wanted) {
            ++leftOut;
            EXPECT_EQ(entry.total, 0u);
        }
    }
    EXPECT_EQ(leftOut, 2);
    FreeScanFile(&read);
    ProgramRun missing = Run({"--export", out, "--exclude-from", files + "/none", root});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.toStdString(), "volumetra: " + files + "/none: " + std::strerror(ENOENT) + "\n");
}

// Runs a shell command line; its exit status.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ScanExportProcess, ShortOptionsAndCompressedFilesAsNcduAndZstdTakeThem) {
    const std::string docs = root + "/docs";
    const std::string patterns = files + "/patterns";
    std::ofstream(patterns) << "*.txt\n";
    const std::string plain = files + "/plain.json";
    ASSERT_EQ(Run({"--export", plain, "--exclude-from", patterns, docs}).exitCode, 0);
    ScanFileContents expected = ReadScanFileForTest(plain);
    ASSERT_NE(expected.root, nullptr);
    struct Case {
        std::vector<std::string> arguments;
        std::string file;  // what was written
        bool compressed;
    };
    const std::string zst = files + "/short.json.zst";
    const std::string forced = files + "/forced";
    const Case cases[] = {
        {{"-o", files + "/short.json", "-x", "-0", "-X", patterns, docs}, files + "/short.json", false},
        {{"-q", "-o", zst, "-X", patterns, docs}, zst, true},
        {{"--compress", "-o", forced, "-X", patterns, docs}, forced, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProgramRun run = Run(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.err, "");
        // zstd and ncdu read what was written; ncdu's own export of it reads
        // back the same.
        const std::string back = files + "/back.json";
        const std::string command = c.compressed
                                        ? "zstd -dcq '" + c.file + "' | ncdu --ignore-config -f - -o '" + back + "'"
                                        : "ncdu --ignore-config -f '" + c.file + "' -o '" + back + "'";
        ASSERT_EQ(Shell(command), 0) << command;
        ScanFileContents read = ReadScanFileForTest(back);
        ASSERT_NE(read.root, nullptr);
        ExpectSameEntries(expected.root, read.root, false);
        FreeScanFile(&read);
    }
    FreeScanFile(&expected);
    // -f is --open: a file that cannot be read is refused before any window.
    ProgramRun open = Run({"-f", files + "/none.json"});
    EXPECT_EQ(open.exitCode, 2);
    EXPECT_EQ(open.err.toStdString(), "volumetra: " + files + "/none.json: " + std::strerror(ENOENT) + "\n");
    // Export's switches go with an export only.
    EXPECT_EQ(Run({"-0", docs}).exitCode, 2);
}

TEST_F(ScanExportProcess, OneExcludeFileGivesDusAndNcdusTotals) {
    const std::string tree = root + "/tree";
    for (const char* folder : {"", "/sub", "/sub/deep", "/a", "/a/sub", "/a/b", "/subway"})
        ASSERT_EQ(mkdir((tree + folder).c_str(), 0755), 0);
    WriteFile(tree + "/sub/x.log", 100000);
    WriteFile(tree + "/sub/deep/y.log", 200000);
    WriteFile(tree + "/a/sub/z.log", 300000);
    WriteFile(tree + "/a/b/w.txt", 70000);
    WriteFile(tree + "/subway/v.log", 40000);
    WriteFile(tree + "/q.log", 50000);
    const char* const cases[] = {"sub/*.log", "*/sub", "sub", "deep/y.log", "a/*", "*.log", "a/*/*.txt",
                                 "s*b/*", "*/deep/*", "tree/sub"};
    for (const char* pattern : cases) {
        SCOPED_TRACE(pattern);
        const std::string list = files + "/exclude";
        std::ofstream(list) << pattern << "\n";
        const std::string ours = files + "/ours.json";
        const std::string theirs = files + "/theirs.json";
        ASSERT_EQ(Run({"-o", ours, "-X", list, tree}).exitCode, 0);
        ASSERT_EQ(RunNcdu({"-0", "-x", "-o", theirs, "-X", list, tree}), 0);
        ScanFileContents ourScan = ReadScanFileForTest(ours);
        ScanFileContents ncduScan = ReadScanFileForTest(theirs);
        ASSERT_TRUE(ourScan.root && ncduScan.root);
        const long long du = Du("-B1 -X '" + list + "'", tree);
        EXPECT_EQ(static_cast<long long>(ourScan.root->total), du);
        EXPECT_EQ(static_cast<long long>(ncduScan.root->total), du);
        FreeScanFile(&ourScan);
        FreeScanFile(&ncduScan);
    }
}

}  // namespace
