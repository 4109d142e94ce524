// Which link of a hard-linked file counts its blocks: the first a walk meets,
// as du counts it. Every record of a scan is checked against du -a, which
// names each entry with its total and leaves out a link it met before; a
// scan file counts at the link first in the file; and a folder of many
// entries listed in parts keeps its links on their own records when an
// entry drops out of it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/item_tree.h"
#include "model/scan_engine.h"
#include "model/scan_file.h"
#include "platform/host_names.h"
#include "support/child_process.h"
#include "support/host_files.h"
#include "support/scan_file_trees.h"

namespace {

constexpr size_t LINKED_BYTES = 3 * 4096;

// What du -ax -B1 tells of every entry below root (root itself included):
// path -> bytes. A further link of a file du met before is not named. du
// walks each folder in the order the system lists it (it sorts by inode
// only past 10,000 entries, more than any folder here holds).
std::map<std::string, long long> DuEveryEntry(const std::string& root) {
    std::map<std::string, long long> entries;
    FILE* pipe = popen(("du -ax -B1 '" + root + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return entries;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        char* tab = std::strchr(line, '\t');
        if (!tab) continue;
        std::string path(tab + 1);
        if (!path.empty() && path.back() == '\n') path.pop_back();
        entries[path] = std::atoll(line);
    }
    pclose(pipe);
    return entries;
}

// The number of ways the scan of root (drive its scanned top) disagrees with
// du: a record du names must have du's total and no repeat mark, one it
// leaves out must be ITEM_LINK_REPEAT, and du names nothing the scan lacks.
// Each disagreement is told on standard error.
int DisagreementsWithDu(const ItemNode* drive, const std::string& root) {
    std::map<std::string, long long> du = DuEveryEntry(root);
    int wrong = 0;
    auto tell = [&wrong](const std::string& path, const char* what) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
        ++wrong;
    };
    const long long rootTotal =
        static_cast<long long>(SumVisibleTotals(drive->children, drive->childCount)) + OwnBlocks(root);
    if (du[root] != rootTotal) tell(root, "total differs from du's");
    size_t named = 1;
    std::function<void(const ItemNode*, const std::string&)> walk = [&](const ItemNode* folder,
                                                                         const std::string& path) {
        for (uint32_t i = 0; i < folder->childCount; ++i) {
            const ItemNode* item = &folder->children[i];
            // The store's database folder stands for no host entry.
            if (item->flags & ITEM_DATABASE) continue;
            std::string itemPath = path + "/";
            EncodeHostPath(item->name, std::char_traits<char16_t>::length(item->name), &itemPath);
            auto at = du.find(itemPath);
            const bool repeat = item->flags & ITEM_LINK_REPEAT;
            if (at == du.end()) {
                if (!repeat) tell(itemPath, "counted here, where du does not count it");
            } else {
                ++named;
                if (repeat) tell(itemPath, "marked counted elsewhere, where du counts it");
                if (static_cast<long long>(item->total) != at->second) tell(itemPath, "total differs from du's");
            }
            walk(item, itemPath);
        }
    };
    walk(drive, root);
    if (named != du.size()) tell(root, "du names entries the scan does not have");
    return wrong;
}

// A file of LINKED_BYTES at the first path, linked at the others.
bool MakeLinks(const std::string& root, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir((root + "/" + path.substr(0, slash)).c_str(), 0755);
    }
    WriteFile(root + "/" + paths[0], LINKED_BYTES);
    for (size_t i = 1; i < paths.size(); ++i) {
        if (link((root + "/" + paths[0]).c_str(), (root + "/" + paths[i]).c_str()) != 0) return false;
    }
    return true;
}

// A scan file of the given file paths, in that order, each a link of one
// file; a folder's entries must follow one another.
std::string ScanFileOfLinks(const std::vector<std::string>& paths) {
    std::string text = "[1,2,{\"progname\":\"t\"},\n[{\"name\":\"/r\",\"dev\":1}";
    std::vector<std::string> open;  // the folders open now, from the top
    for (const std::string& path : paths) {
        std::vector<std::string> parts;
        for (size_t from = 0, slash; from <= path.size(); from = slash + 1) {
            slash = std::min(path.find('/', from), path.size());
            parts.push_back(path.substr(from, slash - from));
        }
        size_t shared = 0;
        while (shared < open.size() && shared + 1 < parts.size() && open[shared] == parts[shared]) ++shared;
        for (; open.size() > shared; open.pop_back()) text += "]";
        for (; open.size() + 1 < parts.size(); open.push_back(parts[open.size()]))
            text += ",\n[{\"name\":\"" + parts[open.size()] + "\"}";
        text += ",\n{\"name\":\"" + parts.back() + "\",\"asize\":" + std::to_string(LINKED_BYTES) +
                ",\"dsize\":" + std::to_string(LINKED_BYTES) + ",\"ino\":5,\"hlnkc\":true,\"nlink\":" +
                std::to_string(paths.size()) + "}";
    }
    text += std::string(open.size(), ']') + "]]\n";
    return text;
}

TEST(LinkCount, TheFirstLinkAWalkMeetsCountsInAScanAndInAScanFile) {
    // Each case: the links of one file, in the order a scan file gives them
    // (on the host, du tells which the walk meets first).
    struct Case {
        const char* what;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"in two folders", {"a/x", "b/y"}},
        {"in one folder", {"a/x", "a/y"}},
        {"a file, then a folder that holds another link", {"x", "sub/y"}},
        {"a folder that holds a link, then a file beside it", {"sub/y", "x"}},
        {"at three depths", {"a/b/x", "a/y", "c/z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder fixture;
        ASSERT_TRUE(fixture.IsValid());
        const std::string root = fixture.root + "/tree";
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_TRUE(MakeLinks(root, c.links));
        HostScan scan(root);
        ASSERT_EQ(scan.outcome, SCAN_COMPLETE);
        EXPECT_EQ(DisagreementsWithDu(&scan.drive, root), 0);

        const std::string file = fixture.root + "/links.json";
        std::ofstream(file) << ScanFileOfLinks(c.links);
        ScanFileContents opened = ReadScanFileForTest(file);
        ASSERT_NE(opened.root, nullptr);
        ASSERT_EQ(opened.hardLinks.size(), c.links.size());
        for (const HardLink& link : opened.hardLinks) {
            const std::string path = HostPathBelow(link.item, opened.root, "");
            EXPECT_EQ(bool(link.item->flags & ITEM_LINK_REPEAT), path != "/" + c.links[0]) << path;
        }
        EXPECT_EQ(opened.root->total, LINKED_BYTES);
        FreeScanFile(&opened);
    }
}

// The subfolder of folder that its listing gives last.
std::string LastListedSubfolder(const std::string& folder) {
    std::string last;
    DIR* listing = opendir(folder.c_str());
    while (const dirent* entry = listing ? readdir(listing) : nullptr) {
        if (entry->d_type == DT_DIR && entry->d_name[0] != '.') last = entry->d_name;
    }
    if (listing) closedir(listing);
    return last;
}

TEST(LinkCount, AFolderListedInPartsKeepsItsLinksOnTheirRecordsWhenAnEntryDropsOut) {
    if (geteuid() != 0) GTEST_SKIP() << "a mount needs root";
    FixtureFolder fixture;
    ASSERT_TRUE(fixture.IsValid());
    const std::string root = fixture.root + "/tree";
    const std::string big = root + "/big";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(big.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/other").c_str(), 0755), 0);
    // Files of one block, some linked beside them or in another folder at
    // three blocks: a link mark on the wrong record changes the totals.
    std::set<std::string> linked;
    for (int i = 0; i < int(SCAN_SPLIT_ENTRIES) + 600; ++i) {
        const std::string name = "f" + std::to_string(i);
        const bool inBig = i % 97 == 0, inOther = i % 89 == 0;
        WriteFile(big + "/" + name, inBig || inOther ? LINKED_BYTES : 1);
        std::vector<std::string> links;
        if (inBig) links.push_back(big + "/g" + name);
        if (inOther) links.push_back(root + "/other/h" + name);
        for (const std::string& other : links) {
            ASSERT_EQ(link((big + "/" + name).c_str(), other.c_str()), 0);
            linked.insert(other);
            linked.insert(big + "/" + name);
        }
    }
    for (int i = 0; i < 8; ++i) ASSERT_EQ(mkdir((big + "/m" + std::to_string(i)).c_str(), 0755), 0);
    // The subfolder listed last is another file system's mount point, left
    // out of the folder: every record after it in the block moves.
    const std::string last = LastListedSubfolder(big);
    ASSERT_FALSE(last.empty());
    const std::string mountPoint = big + "/" + last;
    int result = RunInChild([&]() -> int {
        if (unshare(CLONE_NEWNS) != 0) return 80;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 81;
        if (mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) return 82;
        HostScan scan(root);
        if (scan.outcome != SCAN_COMPLETE) return 1;
        int failed = DisagreementsWithDu(&scan.drive, root) != 0 ? 2 : 0;
        // The export puts each inode number on a name that has it.
        const std::string file = fixture.root + "/export.json";
        ScanFileSource source;
        source.top = &scan.drive;
        source.rootPath = root;
        source.hardLinks = &scan.links;
        std::string error;
        if (!ExportScanFile(file, source, &error)) return failed | 4;
        ScanFileContents written = ReadScanFileForTest(file);
        if (!written.root) return failed | 4;
        std::set<std::string> named;
        for (const HardLink& link : written.hardLinks) {
            const std::string path = HostPathBelow(link.item, written.root, root);
            struct stat facts;
            if (lstat(path.c_str(), &facts) != 0 || facts.st_ino != link.fileId) {
                std::fprintf(stderr, "%s: not the inode written for it\n", path.c_str());
                failed |= 8;
            }
            named.insert(path);
        }
        FreeScanFile(&written);
        return named == linked ? failed : failed | 16;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
