// One folder walked again, and the disk followed: on a host fixture the
// window's Rescan Folder puts the folder's new subtree in place with the
// place, sort, focus, open branches and marks kept, and totals that equal
// du; changes made by another process are followed (with one mark on the
// file system and folder by folder) until the tree equals the disk again;
// past the limit of folder watches the listed folder is still followed and
// the status bar says the rest is not.
#include <gtest/gtest.h>

#include <QMessageBox>

#include <sys/stat.h>

#include <string>

#include "deletion/expunge.h"
#include "scan/change_follow.h"
#include "scan/exclusions.h"
#include "scan/folder_rescan.h"
#include "support/modal_answers.h"
#include "deletion/marks.h"
#include "host_tree_program.h"
#include "platform/command_actions.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "shell/commands.h"
#include "views/list_model.h"
#include "views/pie_popup.h"
#include "views/status_bar.h"
#include "views/contents_list.h"

namespace {

class FolderRescanTest : public HostTreeProgram {};

TEST_F(FolderRescanTest, RescanFolderPutsTheDiskInPlaceKeepingPlaceSortFocusBranchesAndMarks) {
    followChanges = false;
    Start();
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"a"}));
    ItemNode* a = Item({u"\\", u"a"});
    ASSERT_EQ(listedPlace, a);
    EXPECT_TRUE(IsCommandEnabled(CMD_RESCAN_FOLDER));
    SetTreeNodeExpanded(Node({u"\\", u"a", u"sub"}), true);
    // By size, largest first: the pie chart can be shown.
    SortListByColumn(0);
    SortListByColumn(1);
    if (contentsSortReversed) SortListByColumn(1);
    const int sortBefore = contentsSortColumn;
    for (const char16_t* name : {u"f1", u"keep.txt"}) {
        SelectOnlyRow(ShownRowNamed(name));
        MarkSelection(listPane, CMD_DELETE);
    }
    ASSERT_EQ(markedCount, 2u);
    SelectAndShowRow(ShownRowNamed(u"f2"));
    // The pie chart, the status bar, the list and the treemap all show the
    // old subtree while it is walked again.
    ASSERT_TRUE(IsCommandEnabled(CMD_PIE_CHART));
    DispatchCommand(CMD_PIE_CHART);
    ASSERT_NE(piePopup, nullptr);

    // Added, grown, removed, and a subfolder replaced by another of its name.
    Run("head -c 50000 /dev/urandom > a/new.bin && head -c 40000 /dev/urandom >> a/f2 && rm a/f1 && "
        "rm -r a/sub && mkdir -p a/sub/other && head -c 12345 /dev/urandom > a/sub/other/w");
    const uint64_t before = AppliedRescanCount();
    DispatchCommand(CMD_RESCAN_FOLDER);
    ASSERT_TRUE(WaitUntil([before] { return AppliedRescanCount() > before && !RescanningFolder(); }));

    EXPECT_EQ(listedPlace, a);
    EXPECT_EQ(static_cast<long long>(a->total), Du("-B1", root + "/a"));
    ExpectDriveEqualsDisk();
    EXPECT_EQ(contentsSortColumn, sortBefore);
    ASSERT_NE(FocusedListRow(), nullptr);
    EXPECT_EQ(std::u16string(FocusedListRow()->item->name), u"f2");
    // The replaced subfolder shows what the new one holds.
    ASSERT_NE(Node({u"\\", u"a", u"sub"}), nullptr);
    SetTreeNodeExpanded(Node({u"\\", u"a", u"sub"}), true);
    ASSERT_NE(Node({u"\\", u"a", u"sub", u"other"}), nullptr);
    EXPECT_EQ(Node({u"\\", u"a", u"sub", u"deep"}), nullptr);
    // The mark of the entry still there is kept; the removed one's is gone.
    EXPECT_EQ(markedCount, 1u);
    ItemNode* keep = Item({u"\\", u"a", u"keep.txt"});
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->flags & ITEM_MARKED);
    EXPECT_TRUE(IsCommandEnabled(CMD_EXPUNGE));
    EXPECT_NE(piePopup, nullptr);
    EXPECT_EQ(StatusPartText(1).isEmpty(), false);
    // Everything that showed the old subtree paints now, reading what it holds.
    for (QWidget* shown : {piePopup, listPane->viewport(), statusBar}) shown->repaint();
    // Closing asks nothing.
    SelectAllRows();
    MarkSelection(listPane, CMD_UNDELETE);
    followChanges = true;
}

TEST_F(FolderRescanTest, ARescanOfAFolderBelowTheListedPlaceCorrectsTheListAndTheDrive) {
    followChanges = false;
    Start();
    ScanStore();
    ASSERT_EQ(listedPlace, Item({u"\\"}));
    // Rescans of subfolders while the drive is listed, then the list shows
    // the new totals of their rows. Neither was opened in the tree, so their
    // nodes have no nodes below yet: the children buttons follow the disk,
    // and opening shows the subfolders there are now.
    Run("head -c 80000 /dev/urandom > c/two/more.bin && rm -r c/one && mkdir c/three b/inner");
    for (const char16_t* name : {u"c", u"b"}) {
        const uint64_t before = AppliedRescanCount();
        ASSERT_TRUE(StartFolderRescan(Item({u"\\", name}), false));
        ASSERT_TRUE(WaitUntil([before] { return AppliedRescanCount() > before && !RescanningFolder(); }));
        QTreeWidgetItem* node = Node({u"\\", name});
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->childCount(), 0);
        EXPECT_EQ(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }
    ExpectDriveEqualsDisk();
    const int row = ShownRowNamed(u"c");
    ASSERT_GE(row, 0);
    EXPECT_EQ(static_cast<long long>(ShownRow(row)->item->total), Du("-B1", root + "/c"));
    QTreeWidgetItem* c = Node({u"\\", u"c"});
    SetTreeNodeExpanded(c, true);
    ASSERT_EQ(c->childCount(), 2);
    EXPECT_EQ(c->child(0)->text(0), QStringLiteral("three"));
    EXPECT_EQ(c->child(1)->text(0), QStringLiteral("two"));
    ExpectConsistentTree();
    followChanges = true;
}

// Another process creates, writes, truncates, renames across folders,
// removes a folder and makes a burst of 10,000 files: once the program says
// it has followed, the tree equals the disk.
class FollowChangesTest : public FolderRescanTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FollowChangesTest, ChangesByAnotherProcessEndInATreeThatEqualsTheDisk) {
    StartFollowing(GetParam());
    ASSERT_TRUE(Show({u"\\", u"a"}));
    uint64_t before = AppliedRescanCount();
    Run("echo hello > a/created.txt && head -c 300000 /dev/zero > a/f2 && truncate -s 0 b/big.bin && "
        "mv a/moveme.txt c/one/ && rm -r c/two");
    ASSERT_TRUE(WaitFollowed(before));
    ExpectDriveEqualsDisk();

    before = AppliedRescanCount();
    Run("mkdir burst && cd burst && seq 1 10000 | xargs touch && head -c 65536 /dev/urandom > last.bin");
    ASSERT_TRUE(WaitFollowed(before));
    ExpectDriveEqualsDisk();
    EXPECT_EQ(listedPlace, Item({u"\\", u"a"}));
}

INSTANTIATE_TEST_SUITE_P(WholeFileSystemAndFolders, FollowChangesTest, ::testing::Bool());

TEST_F(FolderRescanTest, PastTheLimitOfWatchesTheListedFolderIsStillFollowed) {
    folderWatchLimit = 3;
    StartFollowing(false);
    EXPECT_TRUE(ChangesFollowedInPart());
    EXPECT_EQ(StatusPartText(STATUS_SIMPLE_PART), StringText(STR_WATCH_PARTIAL));
    ASSERT_TRUE(Show({u"\\", u"a", u"sub", u"deep"}));
    const uint64_t before = AppliedRescanCount();
    Run("head -c 20000 /dev/urandom > a/sub/deep/grown.bin");
    ASSERT_TRUE(WaitFollowed(before));
    ItemNode* deep = Item({u"\\", u"a", u"sub", u"deep"});
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(static_cast<long long>(deep->total), Du("-B1", root + "/a/sub/deep"));
    EXPECT_NE(Item({u"\\", u"a", u"sub", u"deep", u"grown.bin"}), nullptr);
}

// Whether any entry at or below item carries a mark.
bool AnyMarkBelow(const ItemNode* item) {
    if (item->flags & ITEM_MARKED) return true;
    for (uint32_t i = 0; i < item->childCount; ++i) {
        if (AnyMarkBelow(&item->children[i])) return true;
    }
    return false;
}

// A change on disk keeps a mark only on the object the user marked, as it
// was: an entry left alone keeps it; one written meanwhile, or replaced by
// another of its name (which may take the same identity), loses it; and a
// folder moved away while listed takes its marks with it instead of handing
// them to its parent's entries.
TEST_F(FolderRescanTest, AMarkStaysOnlyOnTheObjectTheUserMarked) {
    Run("echo 1 > a/again.txt");
    followChanges = true;
    Start();
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"a"}));
    for (const char16_t* name : {u"f1", u"keep.txt", u"again.txt", u"moveme.txt"}) {
        SelectOnlyRow(ShownRowNamed(name));
        MarkSelection(listPane, CMD_DELETE);
    }
    ASSERT_EQ(markedCount, 4u);
    uint64_t before = AppliedRescanCount();
    Run("head -c 5000 /dev/urandom >> a/moveme.txt && mv a/f2 a/keep.txt && rm a/again.txt && echo 2 > a/again.txt");
    ASSERT_TRUE(WaitFollowed(before));
    ASSERT_EQ(listedPlace, Item({u"\\", u"a"}));
    EXPECT_TRUE(Item({u"\\", u"a", u"f1"})->flags & ITEM_MARKED);
    for (const char16_t* name : {u"keep.txt", u"again.txt", u"moveme.txt"})
        EXPECT_FALSE(Item({u"\\", u"a", name})->flags & ITEM_MARKED) << QString::fromUtf16(name).toStdString();
    EXPECT_EQ(markedCount, 1u);
    SelectOnlyRow(ShownRowNamed(u"f1"));
    MarkSelection(listPane, CMD_UNDELETE);

    // Its parent holds an entry of the marked name: the mark must not land there.
    Run("echo x > a/x");
    ASSERT_TRUE(Show({u"\\", u"a", u"sub"}));
    SelectOnlyRow(ShownRowNamed(u"x"));
    MarkSelection(listPane, CMD_DELETE);
    ASSERT_EQ(markedCount, 1u);
    before = AppliedRescanCount();
    Run("mv a/sub a/sub2");
    ASSERT_TRUE(WaitFollowed(before));
    EXPECT_EQ(listedPlace, Item({u"\\", u"a"}));
    EXPECT_EQ(markedCount, 0u);
    EXPECT_FALSE(AnyMarkBelow(rootItem));
    EXPECT_FALSE(IsCommandEnabled(CMD_EXPUNGE));
    ExpectDriveEqualsDisk();
}

// A folder replaced by a new one of its name, by a move or a removal, with
// one mark on the file system and folder by folder: the new folder holds
// what the disk holds, never the old one's entries or nodes.
class ReplacedFolderTest : public FolderRescanTest,
                           public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(ReplacedFolderTest, ANewFolderOfTheSameNameCarriesNothingOfTheOld) {
    watchWholeFileSystems = std::get<1>(GetParam());
    followChanges = true;
    Start();
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"a"}));
    SetTreeNodeExpanded(Node({u"\\", u"a", u"sub"}), true);
    const uint64_t before = AppliedRescanCount();
    Run(std::get<0>(GetParam()));
    ASSERT_TRUE(WaitFollowed(before));
    ItemNode* sub = Item({u"\\", u"a", u"sub"});
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(CountEntries(sub), 0);
    EXPECT_EQ(Node({u"\\", u"a", u"sub", u"deep"}), nullptr);
    EXPECT_EQ(static_cast<long long>(Item({u"\\", u"a"})->total), Du("-B1", root + "/a"));
    ExpectDriveEqualsDisk();
}

INSTANTIATE_TEST_SUITE_P(
    MovedAndRemoved, ReplacedFolderTest,
    ::testing::Combine(::testing::Values("mkdir -p ../elsewhere && mv a/sub ../elsewhere/ && mkdir a/sub",
                                         "rm -r a/sub && mkdir a/sub"),
                       ::testing::Bool()));

// Cache folders stay left out after the folder that holds them is walked
// again, by a change followed and by Rescan Folder; one that becomes a cache
// is left out from then on, as a scan of the drive would leave it out.
TEST_F(FolderRescanTest, CacheFoldersStayLeftOutAfterARescan) {
    const char* tag = "printf 'Signature: 8a477f597d28d172789f06886806bc55\\n' > ";
    Run(std::string(tag) + "c/one/CACHEDIR.TAG && head -c 30000 /dev/urandom > c/one/cached.bin");
    followChanges = true;
    Start();
    WindowExcludes().SetCaches(true);
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"c"}));
    auto expectLeftOut = [this](const char16_t* name) {
        ItemNode* cache = Item({u"\\", u"c", name});
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(cache->flags & ITEM_EXCLUDED) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(cache->total, 0u);
        EXPECT_EQ(cache->childCount, 0u);
    };
    expectLeftOut(u"one");
    uint64_t before = AppliedRescanCount();
    Run("head -c 8000 /dev/urandom > c/added.bin && " + std::string(tag) + "c/two/CACHEDIR.TAG");
    ASSERT_TRUE(WaitFollowed(before));
    expectLeftOut(u"one");
    expectLeftOut(u"two");
    ItemNode* c = Item({u"\\", u"c"});
    EXPECT_EQ(static_cast<long long>(c->total),
              Du("-B1", root + "/c") - Du("-B1", root + "/c/one") - Du("-B1", root + "/c/two"));
    before = AppliedRescanCount();
    DispatchCommand(CMD_RESCAN_FOLDER);
    ASSERT_TRUE(WaitFollowed(before));
    expectLeftOut(u"one");
    expectLeftOut(u"two");
    WindowExcludes().SetCaches(false);
}

// Expunge waits for a rescan under way to be put in place and reads the
// marks afterwards: the entry it deletes never comes back with the walk
// that listed it.
TEST_F(FolderRescanTest, AnExpungeWaitsForTheRescanUnderWay) {
    followChanges = false;
    Start();
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"a"}));
    SelectOnlyRow(ShownRowNamed(u"f1"));
    MarkSelection(listPane, CMD_DELETE);
    const uint64_t before = AppliedRescanCount();
    ASSERT_TRUE(StartFolderRescan(Item({u"\\", u"a"}), false));
    ModalAnswers answers([](QWidget* modal) { ClickDialogControl(modal, 1); });
    DispatchCommand(CMD_EXPUNGE);
    EXPECT_GT(AppliedRescanCount(), before);
    EXPECT_FALSE(RescanningFolder());
    struct stat facts;
    EXPECT_NE(lstat((root + "/a/f1").c_str(), &facts), 0);
    ItemNode* f1 = Item({u"\\", u"a", u"f1"});
    EXPECT_TRUE(f1 == nullptr || (f1->flags & ITEM_REMOVED));
    EXPECT_EQ(markedCount, 0u);
    ExpectDriveEqualsDisk();
    followChanges = true;
}

// A marked entry whose name another object took since the scan (not yet
// followed) is left alone and stays marked, with the refusal a failed
// removal gets; the other marked entries go.
TEST_F(FolderRescanTest, AnExpungeLeavesAnEntryReplacedSinceTheScan) {
    followChanges = false;
    Start();
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"a"}));
    for (const char16_t* name : {u"f1", u"keep.txt"}) {
        SelectOnlyRow(ShownRowNamed(name));
        MarkSelection(listPane, CMD_DELETE);
    }
    Run("mv a/f2 a/f1");
    ModalAnswers answers([](QWidget* modal) {
        if (qobject_cast<QMessageBox*>(modal))
            ClickMessageButton(modal, QMessageBox::Ok);
        else
            ClickDialogControl(modal, 1);
    });
    DispatchCommand(CMD_EXPUNGE);
    struct stat facts;
    ASSERT_EQ(lstat((root + "/a/f1").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_size, 3000);
    EXPECT_NE(lstat((root + "/a/keep.txt").c_str(), &facts), 0);
    EXPECT_TRUE(answers.seen.join("\n").contains(StringText(STR_FILE_NOT_REMOVED)));
    ItemNode* f1 = Item({u"\\", u"a", u"f1"});
    ASSERT_NE(f1, nullptr);
    EXPECT_TRUE(f1->flags & ITEM_MARKED);
    EXPECT_FALSE(f1->flags & ITEM_REMOVED);
    EXPECT_EQ(markedCount, 1u);
    SelectAllRows();
    MarkSelection(listPane, CMD_UNDELETE);
    followChanges = true;
}

}  // namespace
