// The filter of the contents list through the real window: Ctrl+F opens a
// field above the list, typing keeps the rows whose names match, the status
// says how many of how many, sorting and marking work on what is shown, and
// Esc, an emptied field or another place ends it.
#include <QLineEdit>
#include <QTest>

#include "deletion/marks.h"
#include "platform/command_actions.h"
#include "scan/browse_program.h"
#include "shell/commands.h"
#include "views/list_filter.h"
#include "scan/scan_control.h"
#include "views/contents_list.h"
#include "views/list_model.h"
#include "views/list_sort.h"
#include "views/pie_chart.h"
#include "views/pie_popup.h"
#include "views/size_choice.h"
#include "views/status_bar.h"

namespace {

TEST(FilterMatch, ContainedLetterCaseAsideOrAGlobOverTheWholeName) {
    struct Case {
        const char16_t* name;
        const char* text;
        bool passes;
    };
    for (const Case& c : {Case{u"Report.JSON", "json", true}, Case{u"report.json", "PORT", true},
                          Case{u"report.json", "txt", false}, Case{u"a*b", "*", true},
                          Case{u"notes.txt", "*.t?t", true}, Case{u"notes.txt.bak", "*.t?t", false},
                          Case{u"Notes.TXT", "n*", true}, Case{u"x.txt", "?.txt", true},
                          Case{u"xy.txt", "?.txt", false}, Case{u"anything", "", true},
                          Case{u"aXbXc", "*x*X*", true}, Case{u"abc", "a*b*c*d", false},
                          Case{u"\u00c9t\u00e9.TXT", "\u00e9T\u00c9", true}, Case{u"", "*", true}}) {
        EXPECT_EQ(NameMatchesFilter(c.name, QString::fromUtf8(c.text)), c.passes)
            << QString::fromUtf16(c.name).toStdString() << " / " << c.text;
    }
}

class ListFilterTest : public BrowseProgram {
protected:
    void SetUp() override {
        BrowseProgram::SetUp();
        device.AddFile(u"\\docs\\alpha.json", 500);
        device.AddFile(u"\\docs\\Beta.JSON", 400);
        device.AddFile(u"\\docs\\gamma.txt", 300);
        device.AddFile(u"\\docs\\delta", 200);
        device.AddFile(u"\\docs\\jsonless.md", 100);
        device.AddFile(u"\\other\\x.json", 10);
    }
    static std::vector<std::u16string> ShownNames() {
        std::vector<std::u16string> names;
        for (int row = 0; row < ShownRowCount(); ++row) names.emplace_back(ShownRow(row)->item->name);
        return names;
    }
    static void Type(const QString& text) {
        QLineEdit* field = ListFilterField();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
};

TEST_F(ListFilterTest, TypingKeepsTheMatchingRowsWhichSortAndMarkAlone) {
    Start(1000, 600);
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"docs"}));
    FocusPane(listPane);
    QTest::keyClick(listPane, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = ListFilterField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    // The field stands above the list, across its width.
    EXPECT_LE(field->geometry().bottom(), listPane->geometry().top());
    EXPECT_EQ(field->width(), listPane->width());

    Type("JSON");
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"alpha.json", u"Beta.JSON", u"jsonless.md"}));
    EXPECT_EQ(StatusPartText(0), "3 of 5 items  " + SizeWithUnitText(1000));
    Type("*.json");
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"alpha.json", u"Beta.JSON"}));
    EXPECT_EQ(StatusPartText(0), "2 of 5 items  " + SizeWithUnitText(900));

    // Sorting orders the rows shown; Select All and Delete mark only them.
    SortListByColumn(1);
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"Beta.JSON", u"alpha.json"}));
    SelectAllRows();
    DispatchCommand(CMD_DELETE);
    EXPECT_EQ(markedCount, 2u);
    EXPECT_TRUE(Item({u"\\", u"docs", u"alpha.json"})->flags & ITEM_MARKED);
    EXPECT_FALSE(Item({u"\\", u"docs", u"gamma.txt"})->flags & ITEM_MARKED);

    // Esc ends it: every row back, in the order chosen, the status the place's.
    QTest::keyClick(ListFilterField(), Qt::Key_Escape);
    EXPECT_FALSE(ListFilterOpen());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(ShownRowCount(), 5);
    EXPECT_EQ(ShownNames().front(), u"jsonless.md");  // Size, smallest first
    EXPECT_EQ(StatusPartText(0).left(9), "5 item(s)");
    // Unmarked again, so that closing asks nothing.
    SelectAllRows();
    DispatchCommand(CMD_UNDELETE);
    EXPECT_EQ(markedCount, 0u);
}

// While filtered, the pie chart and Possession tell the same shares: the
// rows shown against the listed total, the rest a white wedge.
TEST_F(ListFilterTest, ThePieChartAndPossessionAgreeWhileFiltered) {
    Start(1000, 600);
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"docs"}));
    // Sorted by Size, largest first, as every run starts.
    DispatchCommand(CMD_PIE_CHART);
    ASSERT_NE(pieWindow, nullptr);
    DispatchCommand(CMD_FILTER);
    Type("JSON");
    ASSERT_EQ(ShownRowCount(), 3);
    const PieChart* chart = PieChartRecord(pieWindow);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->totalValue, 1500u);
    ASSERT_EQ(chart->sliceCount, 3u);
    const QString description = pieWindow->accessibleDescription();
    for (int row = 0; row < ShownRowCount(); ++row) {
        const QString name = listPane->model()->index(row, 0).data().toString();
        const QString possession = listPane->model()->index(row, 2).data().toString();
        EXPECT_TRUE(description.contains(name + u' ' + possession)) << description.toStdString();
    }
    EXPECT_TRUE(description.contains(u"alpha.json 33%")) << description.toStdString();
}

// Esc from the field stops a running scan and leaves the filter open; with
// no scan running it ends the filter. Every other key the field does not
// need reaches the commands, Ctrl+Q on a desktop closing the program.
TEST_F(ListFilterTest, EscInTheFieldStopsAScanFirstAndCtrlQQuitsOnTheDesktop) {
    device.AddFile(u"Storage Card\\photos\\a.jpg", 100);
    UsePlatform("Linux");
    Start(1000, 600);
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"docs"}));
    DispatchCommand(CMD_FILTER);
    Type("j");
    ASSERT_EQ(ShownRowCount(), 3);
    // The card's scan starts and is held at its first listing; the place and
    // its filter stay.
    device.HoldListings();
    Node({u"Storage Card"})->setExpanded(true);
    ASSERT_TRUE(WaitUntil([&] { return device.WaitForHeldListings(1, 0); }));
    ASSERT_NE(scanState, SCAN_IDLE);
    QLineEdit* field = ListFilterField();
    FocusPane(field);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(scanState, SCAN_STOP_REQUESTED);
    EXPECT_TRUE(ListFilterOpen());
    device.ReleaseListings();
    ASSERT_TRUE(WaitSettled());

    // The keys a text field needs stay the field's: Ctrl+A selects its text,
    // a letter types.
    FocusPane(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "j");
    EXPECT_EQ(SelectedListRows().size(), 0u);
    QTest::keyClick(field, Qt::Key_L);
    EXPECT_EQ(field->text(), "l");
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"alpha.json", u"delta", u"jsonless.md"}));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(ListFilterOpen());
    EXPECT_EQ(ShownRowCount(), 5);

    DispatchCommand(CMD_FILTER);
    Type("q");
    FocusPane(ListFilterField());
    QTest::keyClick(ListFilterField(), Qt::Key_Q, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(mainWindow, nullptr);
}

TEST_F(ListFilterTest, AnEmptiedFieldOrAnotherPlaceEndsIt) {
    Start(1000, 600);
    ScanStore();
    ASSERT_TRUE(Show({u"\\", u"docs"}));
    DispatchCommand(CMD_FILTER);
    Type("gamma");
    EXPECT_EQ(ShownRowCount(), 1);
    Type("");
    EXPECT_FALSE(ListFilterOpen());
    EXPECT_EQ(ShownRowCount(), 5);

    DispatchCommand(CMD_FILTER);
    Type("alpha");
    EXPECT_EQ(ShownRowCount(), 1);
    ASSERT_TRUE(Show({u"\\", u"other"}));
    EXPECT_FALSE(ListFilterOpen());
    EXPECT_FALSE(ListFilterField()->isVisible());
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"x.json"}));
}

}  // namespace
