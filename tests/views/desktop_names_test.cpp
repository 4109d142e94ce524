// Names and paths as the window shows them on a Linux desktop, through the
// real widgets: the store is "/", a card its mount path, every path written
// with "/", and a file of a kind the desktop does not know its extension's
// type; a Palm-size device keeps the program's own names.
#include <QTreeWidget>

#include "platform/command_actions.h"
#include "scan/browse_program.h"
#include "shell/commands.h"
#include "views/file_kinds.h"
#include "views/list_model.h"
#include "views/status_bar.h"

namespace {

class DesktopNamesTest : public BrowseProgram {
protected:
    void SetUp() override {
        BrowseProgram::SetUp();
        device.AddFile(u"Storage Card\\photos\\disk.bin", 9000);
        device.AddFile(u"Storage Card\\photos\\zq7x", 800);
    }

    // The texts of the drives' rows and their nodes in the tree.
    static QStringList DriveTexts() {
        QStringList texts;
        for (int row = 0; row < listModel->rowCount(); ++row) texts << listModel->index(row, 0).data().toString();
        texts.sort();
        return texts;
    }
    static QStringList DriveNodeTexts() {
        QStringList texts;
        QTreeWidgetItem* root = TreeRootNode();
        for (int i = 0; i < root->childCount(); ++i) texts << root->child(i)->text(0);
        texts.sort();
        return texts;
    }
    static QString TypeOf(const char16_t* name) {
        const int row = ShownRowNamed(name);
        return row < 0 ? QStringLiteral("(none)") : listModel->index(row, 3).data().toString();
    }
};

TEST_F(DesktopNamesTest, TheStoreIsSlashCardsTheirMountPathsAndPathsUseSlashes) {
    UsePlatform("Linux");
    Start(1000, 700);
    EXPECT_EQ(DriveTexts(), QStringList({"/", "/Storage Card"}));
    EXPECT_EQ(DriveNodeTexts(), QStringList({"/", "/Storage Card"}));

    // The scan says the drive it walks as its path.
    device.HoldListings();
    Select(Node({u"Storage Card"}));
    ASSERT_TRUE(WaitUntil([&] { return device.WaitForHeldListings(1, 0); }));
    const QString walked = StatusPartText(STATUS_SIMPLE_PART);
    EXPECT_TRUE(walked == "/Storage Card" || walked == "/Storage Card/") << walked.toStdString();
    device.ReleaseListings();
    ASSERT_TRUE(WaitSettled());

    // Largest Files writes each file's folder as Linux does.
    ASSERT_TRUE(Show({u"Storage Card", u"photos"}));
    EXPECT_EQ(TypeOf(u"disk.bin"), "BIN file");
    EXPECT_EQ(TypeOf(u"zq7x"), "file");
    ASSERT_TRUE(Show({u"Storage Card"}));
    DispatchCommand(CMD_LARGEST_FILES);
    ASSERT_TRUE(WaitUntil([] { return fileKindsHub && !FileKindsCounting(); }));
    QAbstractItemModel* largest = LargestFilesList()->model();
    ASSERT_EQ(largest->rowCount(), 2);
    EXPECT_EQ(largest->index(0, LARGEST_NAME).data().toString(), "disk.bin");
    EXPECT_EQ(largest->index(0, LARGEST_FOLDER).data().toString(), "/Storage Card/photos/");
}

TEST_F(DesktopNamesTest, APalmSizeDeviceKeepsItsOwnNames) {
    UsePlatform("PocketPC");
    Start(640, 480);
    EXPECT_EQ(DriveNodeTexts(), QStringList({"Storage Card", "\\"}));
    ASSERT_TRUE(Show({u"Storage Card"}));
    ASSERT_TRUE(Show({u"Storage Card", u"photos"}));
    EXPECT_EQ(TypeOf(u"disk.bin"), "");
}

}  // namespace
