/*
 * Tests of removing, trashing and expunging scanned entries, run against a temporary host folder
 * and, in the last test, against a memory device. Each host test writes files below "place", calls
 * Scan to build items and tree nodes, may change the disk behind the scan's back, then calls a
 * removal function and checks the disk, the item's flags and the totals. ModalAnswers answers
 * every modal dialog through a callback, and its seen list records what was shown, so a test can
 * check which questions and messages appeared. Entries that changed after the scan, links and
 * read-only files are the main cases.
 */
#include "deletion/expunge.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "deletion/marks.h"
#include "model/item_tree.h"
#include "model/path_list.h"
#include "platform/dialog_builder.h"
#include "platform/host_device.h"
#include "platform/memory_device.h"
#include "platform/platform_kind.h"
#include "scan/folder_tree.h"
#include "support/host_files.h"
#include "support/item_fixture.h"
#include "support/modal_answers.h"
#include "support/scanned_drive.h"

namespace {

// The questions and messages as a Linux desktop words them, paths written
// with "/", whatever platform an earlier test left behind.
struct OnTheDesktop {
    // Keeps the kind found at construction and switches to PLATFORM_OTHER; the destructor restores
    // it, so later tests get back whatever an earlier test set.
    OnTheDesktop() : was(platformKind) { platformKind = PLATFORM_OTHER; }
    ~OnTheDesktop() { platformKind = was; }
    PlatformKind was;
};

// A host fixture tree scanned into items: the drive "\" holds the folder
// "place", the current folder of every test.
class ExpungeOnHost : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the other members and before SetUp, and every
    // scan and message in the fixture uses the desktop wording.
    OnTheDesktop desktop;
    void SetUp() override {
        // Stops the test at once if the temporary folder could not be made, since every path below
        // is built on its root.
        ASSERT_TRUE(fixture.IsValid());
        root = fixture.root;
        device = std::make_unique<HostDevice>(root);
        // The unique_ptr member keeps the device alive for the whole test while the code under
        // test uses it.
        SetDevice(device.get());
        mkdir((root + "/place").c_str(), 0755);
    }
    void TearDown() override {
        // Runs even when no scan was made; tree is then still null.
        EndScannedDrive(tree);
    }
    // Scans the drive and returns the place.
    ItemNode* Scan() {
        // Scan can run several times in one test, so the old widget and item tree go first; items
        // and nodes from an earlier scan must not be used afterwards.
        delete tree;
        tree = new QTreeWidget();
        // The global tree pane is pointed at the new widget, so code that reads treePane works on
        // this tree.
        treePane = tree;
        FreeItemTree();
        // The root's first child is the drive "\", which holds "place".
        ItemNode* drive = &CreateRootItem()->children[0];
        ScanDriveForTest(drive);
        QTreeWidgetItem* driveNode = InsertTreeItem(drive, nullptr);
        AddFolderNodes(drive, driveNode);
        ItemNode* place = FindEntry(drive, {u"place"});
        // Children are looked up under placeNode, so removed folders can be checked to have left
        // the tree.
        placeNode = FindTreeChild(driveNode, place);
        return place;
    }
    ItemNode* Child(ItemNode* folder, const char16_t* name) { return FindChildByName(folder, name); }
    // lstat, not stat: a symlink counts as existing in itself, and its target is never followed.
    bool Exists(const std::string& relative) {
        struct stat facts;
        return lstat((root + "/" + relative).c_str(), &facts) == 0;
    }

    FixtureFolder fixture;
    std::string root;
    std::unique_ptr<HostDevice> device;
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* placeNode = nullptr;
};

TEST_F(ExpungeOnHost, FolderGoesDepthFirstAndTotalsMatchAFreshScan) {
    WriteFile(root + "/place/a.txt", 100);
    mkdir((root + "/place/sub").c_str(), 0755);
    WriteFile(root + "/place/sub/c", 300);
    mkdir((root + "/place/sub/deep").c_str(), 0755);
    WriteFile(root + "/place/sub/deep/d", 400);
    ItemNode* place = Scan();
    ItemNode* sub = Child(place, u"sub");
    // Read before removal, because RemoveFolderTree sets sub's total to 0.
    uint64_t placeBefore = place->total;
    uint64_t subTotal = sub->total;
    QTreeWidgetItem* subNode = FindTreeChild(placeNode, sub);

    // Any message box gets OK, so a stray message cannot block the test; seen staying empty shows
    // that none appeared.
    ModalAnswers answers([](QWidget* modal) { ClickMessageButton(modal, QMessageBox::Ok); });
    uint32_t yesToAll = 0;
    ASSERT_TRUE(RemoveFolderTree(nullptr, subNode, sub, &yesToAll));
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_TRUE(sub->flags & ITEM_REMOVED);
    EXPECT_EQ(sub->total, 0u);
    EXPECT_EQ(FindTreeChild(placeNode, sub), nullptr);
    EXPECT_FALSE(Exists("place/sub"));
    EXPECT_TRUE(Exists("place/a.txt"));

    // RemoveFolderTree leaves the ancestors' totals to the caller; after subtracting the 700 bytes
    // of c and d, place must agree with a fresh recount.
    SubtractFromAncestors(place, subTotal);
    EXPECT_EQ(place->total, placeBefore - subTotal);
    EXPECT_EQ(place->total, FreshTotal(place));
    // sub was place's only folder, so none remain visible.
    EXPECT_FALSE(HasVisibleSubfolders(place));
}

TEST_F(ExpungeOnHost, NothingOutsideTheMarkedEntriesIsTouched) {
    // The canary lies outside "place"; it must survive every removal below.
    mkdir((root + "/canary").c_str(), 0755);
    WriteFile(root + "/canary/keep", 7);
    // A link inside a marked folder is removed itself, never followed.
    mkdir((root + "/place/marked").c_str(), 0755);
    // The link points at the canary; removing "marked" must unlink the link and leave canary/keep
    // alone.
    ASSERT_EQ(symlink((root + "/canary").c_str(), (root + "/place/marked/link").c_str()), 0);
    WriteFile(root + "/place/marked/f", 5);
    // A second marked folder is swapped for a link to the canary between the
    // scan and the expunge.
    mkdir((root + "/place/swapped").c_str(), 0755);
    WriteFile(root + "/place/swapped/keep", 9);
    ItemNode* place = Scan();

    ModalAnswers answers([](QWidget* modal) { ClickMessageButton(modal, QMessageBox::Ok); });
    uint32_t yesToAll = 0;
    ItemNode* marked = Child(place, u"marked");
    EXPECT_TRUE(RemoveFolderTree(nullptr, FindTreeChild(placeNode, marked), marked, &yesToAll));
    EXPECT_FALSE(Exists("place/marked"));

    // The swap happens after the scan: the real folder moves to "moved" and a link to the canary
    // takes its name.
    ASSERT_EQ(rename((root + "/place/swapped").c_str(), (root + "/place/moved").c_str()), 0);
    ASSERT_EQ(symlink((root + "/canary").c_str(), (root + "/place/swapped").c_str()), 0);
    ItemNode* swapped = Child(place, u"swapped");
    // The item still describes a folder, but the name now holds a link; removal is refused, and
    // the link, the canary and the moved files all stay.
    EXPECT_FALSE(RemoveFolderTree(nullptr, FindTreeChild(placeNode, swapped), swapped, &yesToAll));
    EXPECT_TRUE(Exists("canary/keep"));
    EXPECT_TRUE(Exists("place/swapped"));
    EXPECT_TRUE(Exists("place/moved/keep"));
    EXPECT_FALSE(swapped->flags & ITEM_REMOVED);
}

TEST_F(ExpungeOnHost, TheTrashTakesAFolderWholeAndRefusesOneSwappedForALink) {
    // The trash of a temporary data folder, never the user's own.
    FixtureFolder dataHome;
    // Trash goes under dataHome.root/Trash for this test only.
    ScopedDataHome trashHere(dataHome.root);
    device = std::make_unique<HostDevice>(root);
    SetDevice(device.get());
    mkdir((root + "/canary").c_str(), 0755);
    WriteFile(root + "/canary/keep", 7);
    mkdir((root + "/place/sub").c_str(), 0755);
    mkdir((root + "/place/sub/deep").c_str(), 0755);
    WriteFile(root + "/place/sub/deep/d", 400);
    mkdir((root + "/place/swapped").c_str(), 0755);
    WriteFile(root + "/place/swapped/keep", 9);
    ItemNode* place = Scan();
    ItemNode* sub = Child(place, u"sub");
    const uint64_t subTotal = sub->total;

    ModalAnswers answers([](QWidget* modal) { ClickMessageButton(modal, QMessageBox::Ok); });
    bool noTrash = false;
    ASSERT_TRUE(TrashEntry(nullptr, FindTreeChild(placeNode, sub), sub, &noTrash));
    EXPECT_TRUE(sub->flags & ITEM_REMOVED);
    EXPECT_EQ(FindTreeChild(placeNode, sub), nullptr);
    EXPECT_FALSE(Exists("place/sub"));
    // The folder was moved whole: its nested file keeps its place below the folder in the trash.
    std::ifstream moved(dataHome.root + "/Trash/files/sub/deep/d");
    EXPECT_TRUE(moved.good());
    SubtractFromAncestors(place, subTotal);
    EXPECT_EQ(place->total, FreshTotal(place));

    ASSERT_EQ(rename((root + "/place/swapped").c_str(), (root + "/place/moved").c_str()), 0);
    ASSERT_EQ(symlink((root + "/canary").c_str(), (root + "/place/swapped").c_str()), 0);
    ItemNode* swapped = Child(place, u"swapped");
    EXPECT_FALSE(TrashEntry(nullptr, FindTreeChild(placeNode, swapped), swapped, &noTrash));
    // The refusal comes as a message, not as a missing trash.
    EXPECT_FALSE(noTrash);
    EXPECT_TRUE(answers.seen.join("\n").contains("This folder could not be moved to the trash."));
    EXPECT_FALSE(swapped->flags & ITEM_REMOVED);
    EXPECT_TRUE(Exists("canary/keep"));
    EXPECT_TRUE(Exists("place/swapped"));
    struct stat facts;
    // Nothing named "swapped" reached the trash.
    EXPECT_NE(lstat((dataHome.root + "/Trash/files/swapped").c_str(), &facts), 0);
}

TEST_F(ExpungeOnHost, AFileReplacedByAnotherFileDuringTheQuestionIsLeftAsItIs) {
    WriteFile(root + "/place/ro.txt", 10);
    // Read-only, so DeleteEntryFile asks first; the question is the modal that is not a
    // QMessageBox.
    chmod((root + "/place/ro.txt").c_str(), 0444);
    ItemNode* place = Scan();
    ItemNode* file = Child(place, u"ro.txt");
    ModalAnswers answers([&](QWidget* modal) {
        if (qobject_cast<QMessageBox*>(modal)) {
            ClickMessageButton(modal, QMessageBox::Ok);
            return;
        }
        // Another file takes the name; a freed inode number is soon given
        // out again, so only the entry itself can tell them apart.
        unlink((root + "/place/ro.txt").c_str());
        WriteFile(root + "/place/ro.txt", 20);
        chmod((root + "/place/ro.txt").c_str(), 0440);
        ClickDialogControl(modal, ANSWER_YES);
    });
    uint32_t yesToAll = 0;
    EXPECT_FALSE(DeleteEntryFile(nullptr, file, &yesToAll));
    EXPECT_FALSE(file->flags & ITEM_REMOVED);
    struct stat facts;
    ASSERT_EQ(stat((root + "/place/ro.txt").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_size, 20);
    // Mode 0440 shows the replacement's attributes were not touched, and size 20 shows it was not
    // deleted.
    EXPECT_EQ(facts.st_mode & 07777, 0440u);
}

TEST_F(ExpungeOnHost, AFileReplacedDuringTheQuestionIsLeftAsItIs) {
    WriteFile(root + "/place/ro.txt", 10);
    chmod((root + "/place/ro.txt").c_str(), 0444);
    ItemNode* place = Scan();
    ItemNode* file = Child(place, u"ro.txt");
    int asked = 0;
    ModalAnswers answers([&](QWidget* modal) {
        if (qobject_cast<QMessageBox*>(modal)) {
            ClickMessageButton(modal, QMessageBox::Ok);
            return;
        }
        ++asked;
        // While the question is open, a folder takes the file's place.
        unlink((root + "/place/ro.txt").c_str());
        mkdir((root + "/place/ro.txt").c_str(), 0755);
        ClickDialogControl(modal, ANSWER_YES);
    });
    uint32_t yesToAll = 0;
    EXPECT_FALSE(DeleteEntryFile(nullptr, file, &yesToAll));
    // Its attributes cannot be changed: it stays, as such an entry does,
    // without a message.
    EXPECT_EQ(asked, 1);
    // The one seen entry is the question itself, so no message followed.
    EXPECT_EQ(answers.seen.size(), 1);
    EXPECT_FALSE(file->flags & ITEM_REMOVED);
    struct stat facts;
    ASSERT_EQ(stat((root + "/place/ro.txt").c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 07777, 0755u);
}

TEST_F(ExpungeOnHost, ReadOnlyFilesAreAskedAbout) {
    mkdir((root + "/place/box").c_str(), 0755);
    // Two read-only files and one writable one, each 10 bytes.
    for (const char* name : {"r1", "r2", "w"}) WriteFile(root + "/place/box/" + name, 10);
    chmod((root + "/place/box/r1").c_str(), 0444);
    chmod((root + "/place/box/r2").c_str(), 0444);

    struct Case {
        const char* what;
        int firstAnswer;
        bool folderGoes;
        int questions;
    };
    for (const Case& c : {Case{"No keeps the file and its folder", ANSWER_NO, false, 2},
                          Case{"Yes to all asks once", ANSWER_YES_TO_ALL, true, 1}}) {
        // Each case scans afresh; the second starts from what the first left, a single read-only
        // file, so Yes to all gets exactly one question.
        ItemNode* place = Scan();
        ItemNode* box = Child(place, u"box");
        int asked = 0;
        QString askedName;
        ModalAnswers answers([&](QWidget* modal) {
            // Only the first question is checked: its name field holds the file, its path field
            // the folder in desktop form.
            if (++asked == 1) {
                auto* name = qobject_cast<QLineEdit*>(DialogControl(qobject_cast<QDialog*>(modal), READ_ONLY_NAME_CONTROL));
                auto* path = qobject_cast<QLineEdit*>(DialogControl(qobject_cast<QDialog*>(modal), READ_ONLY_PATH_CONTROL));
                askedName = name ? name->text() : QString();
                EXPECT_EQ(path ? path->text() : QString(), "/place/box");
            }
            // Every later question gets Yes.
            ClickDialogControl(modal, asked == 1 ? c.firstAnswer : ANSWER_YES);
        });
        uint32_t yesToAll = 0;
        uint64_t before = box->total;
        EXPECT_EQ(RemoveFolderTree(nullptr, FindTreeChild(placeNode, box), box, &yesToAll), c.folderGoes)
            << c.what;
        EXPECT_EQ(asked, c.questions) << c.what;
        EXPECT_EQ(Exists("place/box"), !c.folderGoes) << c.what;
        if (!c.folderGoes) {
            // The answered file stays, read-only as before; the rest went.
            ASSERT_TRUE(askedName == "r1" || askedName == "r2") << askedName.toStdString();
            std::string kept = "place/box/" + askedName.toStdString();
            EXPECT_TRUE(Exists(kept)) << c.what;
            struct stat facts;
            stat((root + "/" + kept).c_str(), &facts);
            EXPECT_FALSE(facts.st_mode & S_IWUSR) << c.what;
            // The two other files went: what they counted is gone from
            // the totals, their bytes or their blocks.
            uint64_t gone = 0;
            for (uint32_t i = 0; i < box->childCount; ++i) {
                if (box->children[i].flags & ITEM_REMOVED) gone += CountedSize(&box->children[i]);
            }
            // With apparent sizes the two removed 10-byte files count 20; otherwise the test takes
            // children[0]'s disk size as that of each 10-byte file, twice.
            EXPECT_EQ(gone, sizeCount == SIZE_APPARENT ? 20u : 2 * box->children[0].diskSize) << c.what;
            EXPECT_EQ(box->total, before - gone) << c.what;
            SubtractFromAncestors(place, gone);
            EXPECT_EQ(place->total, FreshTotal(place)) << c.what;
        }
    }
}

TEST_F(ExpungeOnHost, AnOkWhileTheExpungeRunsStartsNoSecondOne) {
    mkdir((root + "/place/box").c_str(), 0755);
    WriteFile(root + "/place/box/ro", 10);
    chmod((root + "/place/box/ro").c_str(), 0444);
    WriteFile(root + "/place/box/w", 10);
    ItemNode* place = Scan();
    // place is the current tree item, where the mark is set.
    tree->setCurrentItem(placeNode);
    Child(place, u"box")->flags |= ITEM_MARKED;
    // Set by hand to match the one ITEM_MARKED flag.
    markedCount = 1;
    QDialog* confirmation = nullptr;
    int questions = 0;
    ModalAnswers answers([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        // The confirmation is the dialog that has the expunge list; control 1 is its OK.
        if (DialogControl(dialog, EXPUNGE_LIST_CONTROL)) {
            confirmation = dialog;
            ClickDialogControl(modal, 1);
            return;
        }
        // OK again while the question of the first run is open.
        if (++questions == 1) ClickDialogControl(confirmation, 1);
        ClickDialogControl(modal, ANSWER_YES);
    });
    ExpungeCommand();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(Exists("place/box"));
    EXPECT_EQ(markedCount, 0u);
}

TEST_F(ExpungeOnHost, ChangesAfterTheScanKeepEntriesInPlace) {
    WriteFile(root + "/place/became-folder", 3);
    WriteFile(root + "/place/vanishes", 4);
    mkdir((root + "/place/grows").c_str(), 0755);
    ItemNode* place = Scan();
    // The disk changes after the scan: a file becomes a folder, one vanishes, a folder gains a
    // file the scan never saw.
    unlink((root + "/place/became-folder").c_str());
    mkdir((root + "/place/became-folder").c_str(), 0755);
    unlink((root + "/place/vanishes").c_str());
    WriteFile(root + "/place/grows/new", 1);

    ModalAnswers answers([](QWidget* modal) { ClickMessageButton(modal, QMessageBox::Ok); });
    uint32_t yesToAll = 0;
    // A file already gone counts as removed, with no message.
    EXPECT_TRUE(DeleteEntryFile(nullptr, Child(place, u"vanishes"), &yesToAll));
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_FALSE(DeleteEntryFile(nullptr, Child(place, u"became-folder"), &yesToAll));
    ItemNode* grows = Child(place, u"grows");
    // Refused because the folder holds an entry the scan did not list; the new file stays.
    EXPECT_FALSE(RemoveFolderTree(nullptr, FindTreeChild(placeNode, grows), grows, &yesToAll));
    EXPECT_TRUE(Exists("place/became-folder"));
    EXPECT_TRUE(Exists("place/grows/new"));
    ASSERT_EQ(answers.seen.size(), 2);
    // Messages read "path | text", the path first.
    EXPECT_TRUE(answers.seen[0].endsWith("This file could not be removed by some reason.")) << answers.seen[0].toStdString();
    EXPECT_TRUE(answers.seen[0].startsWith("/place/became-folder")) << answers.seen[0].toStdString();
    EXPECT_TRUE(answers.seen[1].endsWith("This folder could not be removed by some reason."));
}

TEST(ExpungeRefused, ReadOnlyFileRefusedGetsItsAttributeBackAndAMessage) {
    OnTheDesktop desktop;
    DeviceScope scope;
    MemoryDevice& device = scope.device;
    device.AddFile(u"\\p\\locked", 10, FILE_ATTR_READONLY);
    device.RefuseDelete(u"\\p\\locked");
    ItemNode* drive = &CreateRootItem()->children[0];
    ScanDriveForTest(drive);
    ItemNode* locked = FindEntry(drive, {u"p", u"locked"});

    ModalAnswers answers([](QWidget* modal) {
        // The question gets Yes, the following message OK.
        ClickDialogControl(modal, ANSWER_YES);
        ClickMessageButton(modal, QMessageBox::Ok);
    });
    uint32_t yesToAll = 0;
    EXPECT_FALSE(DeleteEntryFile(nullptr, locked, &yesToAll));
    EXPECT_FALSE(locked->flags & ITEM_REMOVED);
    // After the refused delete, the read-only attribute it cleared is set back, and nothing else.
    EXPECT_EQ(device.GetAttributes(u"\\p\\locked"), uint32_t(FILE_ATTR_READONLY));
    ASSERT_EQ(answers.seen.size(), 2);
    // The device's "\p\locked" is shown as "/p/locked" in desktop wording.
    EXPECT_EQ(answers.seen[1], "/p/locked | This file could not be removed by some reason.");
}

}  // namespace
