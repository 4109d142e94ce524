/*
 * Support for the scan-file tests: ncdu run as an outside peer, a host folder of hard-to-carry
 * entries, a host folder scanned by ScanEngine into a HostScan, scan files read from disk or
 * memory, and two item trees compared. ExpectSameEntries first matches entries level by level. It
 * then recomputes and compares totals under each size count, and at the end restores the global
 * sizeCount and recomputes again so both trees agree with the count in force.
 */
#include "support/scan_file_trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "model/item_tree.h"
#include "model/path_list.h"
#include "platform/host_device.h"
#include "platform/host_names.h"

int RunNcdu(const std::vector<std::string>& arguments) {
    // Not the user's settings: the checks that run as an ordinary user
    // cannot read root's.
    QStringList list{"--ignore-config"};
    for (const std::string& argument : arguments) list << QString::fromLocal8Bit(argument.c_str());
    QProcess ncdu;
    ncdu.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ncdu.start("ncdu", list);
    // A failure here is recorded with ADD_FAILURE rather than a skip, so a host without ncdu fails
    // every test that needs it.
    if (!ncdu.waitForStarted(10000)) {
        ADD_FAILURE() << "ncdu, the peer that reads and writes scan files, cannot be started; install it";
        return -1;
    }
    // A hung ncdu is killed and reaped before returning, so no child outlives the test.
    if (!ncdu.waitForFinished(60000)) {
        ncdu.kill();
        ncdu.waitForFinished();
        ADD_FAILURE() << "ncdu did not finish";
        return -1;
    }
    // A crash or kill yields -1 as well, so callers compare against an exit code only for a normal
    // exit.
    return ncdu.exitStatus() == QProcess::NormalExit ? ncdu.exitCode() : -1;
}

std::vector<std::string> OddFixtureNames() {
    // The UTF-8 literal is split in two so that the letters after the last \x escape are not read
    // as more hex digits.
    return {"line\nbreak", "say \"hi\"", "back\\slash\\\\", std::string("ctl\x01\x1f\t\r\b\f", 10) + "\x7f",
            "raw\xff\xfe\x80", "\xc3\xbcnic\xc3\xb8" "de", "sp ace  "};
}

bool BuildScanFileFixture(const std::string& folder) {
    const std::string r = folder + "/";
    auto write = [](const std::string& path, size_t bytes) {
        std::ofstream file(path, std::ios::binary);
        file << std::string(bytes, 'x');
        return bool(file);
    };
    // Each step is chained with &&, so the first failure skips all later steps and the result is
    // false.
    bool ok = mkdir((r + "docs").c_str(), 0755) == 0 && mkdir((r + "docs/deep").c_str(), 0755) == 0 &&
              mkdir((r + "empty").c_str(), 0755) == 0 && mkdir((r + "snapshots").c_str(), 0755) == 0;
    ok = ok && write(r + "docs/deep/a.txt", 5000) && write(r + "top.bin", 70000);
    ok = ok && write(r + "snapshots/one", 8192) &&
         link((r + "snapshots/one").c_str(), (r + "docs/same-as-one").c_str()) == 0;
    int index = 0;
    // Each odd name gets its own size (10, 11, 12...), so a name mixed up with another shows up as
    // a size mismatch.
    for (const std::string& name : OddFixtureNames()) ok = ok && write(r + "docs/" + name, 10 + index++);
    // A folder with an odd name holds an odd name too.
    ok = ok && mkdir((r + "docs/line\nbreak folder").c_str(), 0755) == 0 &&
         write(r + "docs/line\nbreak folder/raw\xff", 3);
    // 1 GiB that occupies nothing.
    int sparse = open((r + "sparse.img").c_str(), O_WRONLY | O_CREAT, 0644);
    // 1 << 30 is 1073741824 bytes of apparent size; nothing is written, so no blocks are
    // allocated. The descriptor is still closed when ftruncate fails.
    ok = ok && sparse >= 0 && ftruncate(sparse, 1 << 30) == 0;
    if (sparse >= 0) close(sparse);
    return ok;
}

HostScan::HostScan(const std::string& folder) {
    HostDevice device(folder);
    root.flags = ITEM_ROOT;
    root.name = u"root";
    // The drive hangs under a synthetic root, as the engine expects, and only the drive's children
    // are filled by the scan.
    drive.parent = &root;
    drive.flags = ITEM_DRIVE;
    drive.name = u"\\";
    ScanEngine engine(&device);
    // When Start fails, outcome stays SCAN_WALKING and links stays empty, which the caller can
    // check.
    if (!engine.Start(&drive, 2, nullptr)) return;
    engine.WaitUntilEnded();
    outcome = engine.Finish();
    links = engine.HardLinks();
}

// Frees the children the scan allocated under drive; root and drive themselves are members.
HostScan::~HostScan() { FreeItemArray(drive.children, drive.childCount); }

ScanFileContents ReadScanFileForTest(const std::string& fileName) {
    ScanFileContents contents;
    std::string error;
    // EXPECT, not ASSERT: a read that fails is reported, and the contents read so far are still
    // returned.
    EXPECT_TRUE(OpenScanFile(fileName, &contents, &error)) << error;
    return contents;
}

bool ReadScanText(const std::string& text, ScanFileContents* contents, std::string* error,
                  const ScanFileMemory& memory) {
    // The buffer is only read ("r" mode), which is why the const_cast is harmless, and the stream
    // is closed before text can go out of scope.
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!file) return false;
    bool read = ReadScanFile(file, contents, error, nullptr, memory);
    std::fclose(file);
    return read;
}

namespace {

std::string Printable(const char16_t* name) {
    std::string bytes;
    EncodeHostPath(name, std::char_traits<char16_t>::length(name), &bytes);
    return bytes;
}

void CompareLevel(const ItemNode* a, const ItemNode* b, bool compareTimes, const std::string& path) {
    uint32_t entries = 0;
    for (uint32_t i = 0; i < a->childCount; ++i) {
        const ItemNode* x = &a->children[i];
        // Database records and removed entries are not entries; they are skipped here and again in
        // the count below.
        if (x->flags & (ITEM_DATABASE | ITEM_REMOVED)) continue;
        ++entries;
        std::string name = path + "/" + Printable(x->name);
        SCOPED_TRACE(name);
        const ItemNode* y = FindChildByName(b, x->name);
        // A fatal assertion returns only from this level's call, so the remaining siblings are
        // skipped while the levels above go on.
        ASSERT_NE(y, nullptr) << "missing from the second tree";
        EXPECT_EQ(x->flags & ITEM_FOLDER, y->flags & ITEM_FOLDER);
        EXPECT_EQ(x->flags & (ITEM_UNREADABLE | ITEM_INCOMPLETE), y->flags & (ITEM_UNREADABLE | ITEM_INCOMPLETE));
        EXPECT_EQ(x->ownSize, y->ownSize);
        EXPECT_EQ(x->diskSize, y->diskSize);
        // A scan file holds whole seconds: the times agree to the second.
        if (compareTimes) {
            // A zero time means none is known: both sides must have one or both lack it, and only
            // then are the seconds compared.
            EXPECT_EQ(x->modified != 0, y->modified != 0);
            if (x->modified != 0 && y->modified != 0) {
                EXPECT_EQ(UnixSecondsOfTimeStamp(x->modified), UnixSecondsOfTimeStamp(y->modified));
            }
        }
        // The parent pointer of b's entry is checked too, so a tree with broken links back up
        // fails.
        EXPECT_EQ(y->parent, b);
        CompareLevel(x, y, compareTimes, name);
    }
    uint32_t otherEntries = 0;
    // The lookup runs only from a to b, so counting b's entries is what catches an extra entry in
    // b.
    for (uint32_t i = 0; i < b->childCount; ++i) otherEntries += !(b->children[i].flags & (ITEM_DATABASE | ITEM_REMOVED));
    EXPECT_EQ(entries, otherEntries) << path;
}

// Totals per folder, under the count in force, by path.
void CompareTotals(const ItemNode* a, const ItemNode* b) {
    for (uint32_t i = 0; i < a->childCount; ++i) {
        const ItemNode* x = &a->children[i];
        if (x->flags & (ITEM_DATABASE | ITEM_REMOVED)) continue;
        const ItemNode* y = FindChildByName(b, x->name);
        // An entry missing from b was already reported by CompareLevel, so it is skipped here
        // instead of failing twice.
        if (!y) continue;
        EXPECT_EQ(x->total, y->total) << Printable(x->name) << " counting " << int(sizeCount);
        CompareTotals(x, y);
    }
}

void ComputeBelow(ItemNode* item) {
    // Totals are recomputed for each child and not for item itself, which is the folder the
    // comparison starts from.
    for (uint32_t i = 0; i < item->childCount; ++i) ComputeTotals(&item->children[i]);
}

}  // namespace

void ExpectSameEntries(const ItemNode* a, const ItemNode* b, bool compareTimes) {
    CompareLevel(a, b, compareTimes, "");
    SizeCount was = sizeCount;
    // Totals depend on the global sizeCount, so both trees are recomputed under each count before
    // they are compared.
    for (SizeCount count : {SIZE_DISK_USAGE, SIZE_APPARENT}) {
        sizeCount = count;
        ComputeBelow(const_cast<ItemNode*>(a));
        ComputeBelow(const_cast<ItemNode*>(b));
        CompareTotals(a, b);
    }
    // The trees are modified despite const; recomputing under the restored count leaves their
    // totals as the rest of the test expects.
    sizeCount = was;
    ComputeBelow(const_cast<ItemNode*>(a));
    ComputeBelow(const_cast<ItemNode*>(b));
}
