// What a scan leaves out: name and path patterns and cache folders against
// what the walk counts (du's figure less what is left out), the scanned
// folder itself never left out, and left-out entries carried through scan
// files both ways with ncdu.
#include "model/scan_excludes.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/stat.h>

#include <clocale>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "model/item_tree.h"
#include "model/path_list.h"
#include "model/scan_engine.h"
#include "model/scan_file.h"
#include "platform/host_device.h"
#include "support/host_files.h"
#include "support/scan_file_trees.h"

namespace {

// Scans the host folder root as the store drive *drive with excludes; true
// when the walk completed.
bool ScanLeavingOut(const std::string& root, const ScanExcludes& excludes, ItemNode* drive) {
    HostDevice device(root);
    drive->flags = ITEM_DRIVE;
    drive->name = u"\\";
    ScanEngine engine(&device);
    engine.SetExcludes(&excludes);
    // A start that fails returns at once without waiting; otherwise the walk must end before
    // Finish gives its outcome, and only SCAN_COMPLETE counts as a completed walk.
    if (!engine.Start(drive, 2, nullptr)) return false;
    engine.WaitUntilEnded();
    return engine.Finish() == SCAN_COMPLETE;
}

// What du and ncdu do: a name pattern against the entry's name; one with a
// "/" by fnmatch without flags against the whole path below the scanned
// folder and each tail of it after a "/", or only the whole path when a
// leading "/" anchors it.
bool FnmatchSays(const std::vector<std::string>& patterns, const std::string& below, const std::string& base) {
    // With an empty base the path is just below. With base "/srv/sub" and below "a.log", path is
    // "/srv/sub/a.log" and name is "a.log".
    const std::string path = base.empty() ? below : base + "/" + below;
    // When path has no "/", rfind gives npos, and npos + 1 wraps to 0, so the name is the whole
    // path.
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const std::string& pattern : patterns) {
        // A pattern without "/" is tried only on the last name, never on a path.
        if (pattern.find('/') == std::string::npos) {
            if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
            continue;
        }
        // An anchored pattern is tried, without its "/", on below alone, so the base never takes
        // part. A lone "/" matches nothing.
        if (pattern[0] == '/') {
            if (pattern.size() > 1 && fnmatch(pattern.c_str() + 1, below.c_str(), 0) == 0) return true;
            continue;
        }
        // This tries the path from its start and then from just past each "/". For
        // "sub/deep/c.txt" that gives "sub/deep/c.txt", "deep/c.txt" and "c.txt". A leading "/" is
        // stepped over even on the first try.
        for (size_t start = 0; start != std::string::npos; start = path.find('/', start)) {
            if (path[start] == '/') ++start;
            if (fnmatch(pattern.c_str(), path.c_str() + start, 0) == 0) return true;
        }
    }
    return false;
}

// The sorted tests decide every pattern as fnmatch does, in the C locale and
// in a UTF-8 one (where "?" takes a whole character and names that are not
// UTF-8 are compared as bytes), alone and all together.
TEST(ScanExcludes, FastTestsDecideAsFnmatchDoes) {
    // kind holds the class ClassifyExcludeGlob must give a name pattern; -1 means the class is not
    // checked.
    const struct {
        const char* pattern;
        int kind;  // of a name pattern; -1 for a path pattern
    } patterns[] = {
        {"node_modules", EXCLUDE_LITERAL}, {"caf\xc3\xa9", EXCLUDE_LITERAL}, {"*.swp", EXCLUDE_HEAD_TAIL},
        {"*~", EXCLUDE_HEAD_TAIL}, {"core*", EXCLUDE_HEAD_TAIL}, {"a*b", EXCLUDE_HEAD_TAIL},
        {"*", EXCLUDE_HEAD_TAIL}, {"**", EXCLUDE_HEAD_TAIL}, {"a**b", EXCLUDE_HEAD_TAIL}, {"ab*ba", EXCLUDE_HEAD_TAIL},
        {"*\xa9", EXCLUDE_HEAD_TAIL}, {"\xc3*", EXCLUDE_HEAD_TAIL}, {"*log*", EXCLUDE_MIDDLE},
        {"**\xc3\xa9**", EXCLUDE_MIDDLE}, {"*a*b*", EXCLUDE_FNMATCH}, {"core.[0-9]*", EXCLUDE_FNMATCH},
        {"a?c", EXCLUDE_FNMATCH}, {"?", EXCLUDE_FNMATCH}, {"\\*", EXCLUDE_FNMATCH},
        {"x\\", EXCLUDE_FNMATCH}, {"*[", EXCLUDE_FNMATCH}, {"[]x]y", EXCLUDE_FNMATCH},
        {"[!a]*.log", EXCLUDE_FNMATCH}, {"project_*/build", -1}, {"sub/*", -1}, {"*/deep", -1},
        {"**/c.txt", -1}, {"s*/d*/c.?xt", -1}, {"sub/", -1}, {"sub//deep", -1}, {"/", -1}, {"[sx]ub/deep", -1},
        {"sub/[d]eep", -1}, {"a[/]b", -1}, {"a[a/]b", -1}, {"sub\\/deep", -1}, {"/sub", -1}, {"/sub/*", -1},
        {"/*/c.txt", -1}, {"b/c.txt", -1}, {"deep/c.txt", -1}, {"sub/*.log", -1}, {"srv/*/a.log", -1},
        {"*/sub", -1}, {"/srv/sub/a.log", -1},
    };
    // These paths are chosen near each pattern's edges: one character short or long, split UTF-8
    // bytes, a lone 0xff, brackets, backslashes, and nesting one level deeper.
    const std::string paths[] = {
        "node_modules", "node_modules2", "node", "aba", "abba", "sub/dee", "caf\xc3\xa9", "cafe", ".swp", "a.swp", "swp", "a.swp.bak", "~", "x~",
        "core", "core.12", "core.", "core.x", "ab", "a", "b", "aXYb", "abc", "a\xc3\xa9" "c", "a\xff" "c", "axc",
        "\xc3\xa9", "\xc3", "\xa9", "r\xc3\xa9sum\xc3\xa9.log", "\xff.log", "log", "x.log", "*", "\\",
        "x\\", "[", "a[", "]y", "xy", "aab", "a/b", "sub", "sub/deep", "sub/deep/c.txt", "sub/deep/c.Txt",
        "sub/deep/c.\xc3\xa9xt", "xub/deep", "sub/a.log", "project_01", "project_01/build",
        "project_01/build/x", "a/project_01/build", "project_/build", "build", "x/c.txt", "a/b/c.txt",
    };
    // The scanned folder's own path: none, the system's root, one folder.
    const std::string bases[] = {"", "/", "/srv/sub"};
    // The current locale is copied into a string because the next setlocale call may overwrite the
    // text it returned.
    const std::string wasLocale = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // A host without the locale stops the test here.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        ScanExcludes all;
        std::vector<std::string> allPatterns;
        for (const auto& p : patterns) {
            const std::string pattern = p.pattern;
            SCOPED_TRACE(p.pattern);
            // Only name patterns have a class to check; path patterns are judged by their answers
            // alone.
            if (p.kind >= 0) {
                EXPECT_EQ(ClassifyExcludeGlob(pattern).kind, p.kind);
            }
            // Each pattern is tried alone in one and also added to all. That lets the loop below
            // check that patterns added together still decide as their fnmatch union does.
            ScanExcludes one;
            one.AddPattern(pattern);
            all.AddPattern(pattern);
            allPatterns.push_back(pattern);
            for (const std::string& base : bases) {
                for (const std::string& path : paths) {
                    EXPECT_EQ(one.ExcludesPath(path, base), FnmatchSays({pattern}, path, base)) << base << " " << path;
                }
            }
        }
        for (const std::string& base : bases) {
            for (const std::string& path : paths) {
                EXPECT_EQ(all.ExcludesPath(path, base), FnmatchSays(allPatterns, path, base)) << base << " " << path;
            }
        }
    }
    std::setlocale(LC_ALL, wasLocale.c_str());
}

class ScanExcludesOnHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.IsValid());
        root = fixture.root;
        const std::string r = root + "/";
        // Folders are made before the files written into them. mkdir's result is not checked,
        // because a failure shows up later as a failed write.
        for (const char* folder : {"sub", "sub/deep", "cache", "fakecache"}) mkdir((r + folder).c_str(), 0755);
        WriteFile(r + "keep.txt", 1000);
        WriteFile(r + "skip.log", 2000);
        WriteFile(r + "sub/a.log", 3000);
        WriteFile(r + "sub/b.txt", 4000);
        WriteFile(r + "sub/deep/c.txt", 5000);
        // The cache folder's tag starts with the real signature and adds a further line.
        // fakecache's tag has another signature, so that folder must still be counted.
        std::ofstream(r + "cache/CACHEDIR.TAG") << SCAN_CACHE_TAG_SIGNATURE << "\n# made by a test\n";
        WriteFile(r + "cache/big.bin", 60000);
        std::ofstream(r + "fakecache/CACHEDIR.TAG") << "Signature: not the one\n";
        WriteFile(r + "fakecache/f", 7000);
    }

    // The host paths below root of every entry of the tree marked left out.
    static void LeftOut(const ItemNode* folder, const std::string& path, std::set<std::string>* found) {
        // The walk descends into left-out entries too, so a left-out folder's children would also
        // show up if they were marked.
        for (uint32_t i = 0; i < folder->childCount; ++i) {
            const ItemNode* item = &folder->children[i];
            // This narrows each UTF-16 unit to a char, which holds for the ASCII names of this
            // fixture.
            std::string name(item->name, item->name + TextLengthOf(item->name));
            if (item->flags & ITEM_EXCLUDED) found->insert(path + name);
            LeftOut(item, path + name + "/", found);
        }
    }
    static size_t TextLengthOf(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

    FixtureFolder fixture;
    std::string root;
};

TEST_F(ScanExcludesOnHost, LeavesOutWhatThePatternsAndCacheTagsSayAndCountsTheRest) {
    struct Case {
        const char* what;
        std::vector<std::string> patterns;
        bool caches;
        std::set<std::string> leftOut;
    };
    // base is the scanned folder's own name. It is used below to show that no pattern leaves out
    // the folder itself.
    const std::string base = root.substr(root.rfind('/') + 1);
    const Case cases[] = {
        {"a name glob, at any depth", {"*.log"}, false, {"skip.log", "sub/a.log"}},
        {"a path glob, its * crossing folders as du's does", {"sub/*.txt"}, false, {"sub/b.txt", "sub/deep/c.txt"}},
        {"a path at any depth", {"deep/c.txt"}, false, {"sub/deep/c.txt"}},
        {"a path anchored at the scanned folder", {"/deep/c.txt", "/sub/*.log"}, false, {"sub/a.log"}},
        {"a path naming a folder, with a leading /", {"/sub/deep"}, false, {"sub/deep"}},
        {"a path glob two folders down", {"*/deep/*.txt", "*/*.txt/x"}, false, {"sub/deep/c.txt"}},
        {"a path glob with a bracket, tried on whole paths", {"s[u]b/*.log"}, false, {"sub/a.log"}},
        {"a valid cache tag, not one with a wrong signature", {}, true, {"cache"}},
        {"a pattern naming the scanned folder itself", {base, "/" + base}, false, {}},
        {"several at once", {"keep.txt", "nothing*"}, true, {"keep.txt", "cache"}},
    };
    // du -B1 counts bytes. The blocks of root itself are taken off, because the figure is compared
    // with the sum over the drive's children only.
    const long long all = Du("-B1", root) - OwnBlocks(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanExcludes excludes;
        for (const std::string& pattern : c.patterns) excludes.AddPattern(pattern);
        // Caches are set in every case, so a case without them does not inherit the previous
        // case's setting.
        excludes.SetCaches(c.caches);
        // Each case starts from a fresh empty drive, whose children are freed at the end of the
        // case.
        ItemNode drive{};
        ASSERT_TRUE(ScanLeavingOut(root, excludes, &drive));
        std::set<std::string> found;
        LeftOut(&drive, "", &found);
        EXPECT_EQ(found, c.leftOut);
        // Counted: everything but what was left out, as du counts it.
        long long expected = all;
        // For "*.log" this takes off du's figures for skip.log and sub/a.log. For "cache" it takes
        // off the whole folder: the tag, big.bin and the folder's own blocks.
        for (const std::string& path : c.leftOut) expected -= Du("-B1", root + "/" + path);
        EXPECT_EQ(static_cast<long long>(SumVisibleTotals(drive.children, drive.childCount)), expected);
        // The folders holding left-out entries say so.
        if (c.leftOut.count("sub/b.txt")) {
            EXPECT_TRUE(FindChildByName(&drive, u"sub")->flags & ITEM_HOLDS_EXCLUDED);
        }
        // Only the children array is freed; the drive node itself lives on the stack.
        FreeItemArray(drive.children, drive.childCount);
    }
}

TEST_F(ScanExcludesOnHost, LeftOutEntriesTravelThroughScanFilesBothWaysWithNcdu) {
    ScanExcludes excludes;
    excludes.AddPattern("*.log");
    ItemNode drive{};
    ASSERT_TRUE(ScanLeavingOut(root, excludes, &drive));
    FixtureFolder files;
    const std::string ours = files.root + "/ours.json";
    const std::string again = files.root + "/again.json";
    const std::string theirs = files.root + "/theirs.json";
    ScanFileSource source;
    source.top = &drive;
    source.rootPath = root;
    std::string error;
    // ours is written from this program's own scan.
    ASSERT_TRUE(ExportScanFile(ours, source, &error)) << error;
    // again is ncdu's rewrite of ours, which checks that ncdu keeps the left-out marks it reads.
    ASSERT_EQ(RunNcdu({"-f", ours, "-o", again}), 0);
    // theirs is ncdu's own scan of root with the same pattern, so the marks come from ncdu alone.
    ASSERT_EQ(RunNcdu({"-0", "-x", "--exclude", "*.log", "-o", theirs, root}), 0);
    for (const std::string& file : {ours, again, theirs}) {
        SCOPED_TRACE(file);
        ScanFileContents read = ReadScanFileForTest(file);
        ASSERT_NE(read.root, nullptr);
        std::set<std::string> found;
        LeftOut(read.root, "", &found);
        // All three files must carry exactly the two .log files as left out.
        EXPECT_EQ(found, (std::set<std::string>{"skip.log", "sub/a.log"}));
        // The read root also counts its own disk size, which the drive's children do not. Taking
        // that size off makes the two figures comparable.
        EXPECT_EQ(read.root->total - read.root->diskSize,
                  SumVisibleTotals(drive.children, drive.childCount));
        FreeScanFile(&read);
    }
    FreeItemArray(drive.children, drive.childCount);
}

}  // namespace
