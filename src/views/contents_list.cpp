/*
 * Keeps the program's list pane and the arrays behind its rows. listRows holds the rows of the
 * current fill, and shownRows.order maps each shown position to an index in listRows.
 * CreateListPane builds the QTreeView with its ListModel. FillDriveList and FillContentsList
 * allocate a fill, copy the items that are not removed (and, for contents, the comparison's gone
 * records), then install everything through ShowFill inside one model reset that also sorts. The
 * selection helpers convert between view rows and ListRow pointers. Open, Delete and Undelete are
 * switched on by selection changes and switched off when another pane takes the focus.
 */
#include "views/contents_list.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

#include "deletion/marks.h"
#include "model/item_tree.h"
#include "platform/command_actions.h"
#include "platform/platform_kind.h"
#include "views/column_fit.h"
#include "views/list_columns.h"
#include "views/list_filter.h"
#include "views/list_model.h"
#include "views/list_sort.h"
#include "views/pie_popup.h"
#include "views/place_comparison.h"
#include "views/status_bar.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"

// LIST_NONE until a fill switches the column set; SortListByColumn does nothing in this mode.
ListMode listMode = LIST_NONE;
// Owned by the fill and freed by FreeFillArrays. Rows in a contents fill may point at the
// comparison's gone records as well as into the tree.
ListRow* listRows = nullptr;
uint32_t listRowCount = 0;
QTreeView* listPane = nullptr;
QWidget* focusPane = nullptr;
// The drive list and the contents list each keep their own sort column and direction, chosen by
// listMode in SortListByColumn.
int driveSortColumn = 0;
bool driveSortReversed = false;
// Column 1, not reversed, is the order contents start in, and one of the two orders under which
// UpdatePieCommand allows the pie.
int contentsSortColumn = 1;
bool contentsSortReversed = false;

namespace {

// Null when there is no pane, or once the model is gone (the destroyed connection in
// CreateListPane clears listModel). Every helper that goes through it does nothing in that case.
QItemSelectionModel* ListSelection() { return listPane && listModel ? listPane->selectionModel() : nullptr; }

bool AnyRowSelected() {
    QItemSelectionModel* selection = ListSelection();
    return selection && selection->hasSelection();
}

// Open, Delete and Undelete act on the selected rows.
void EnableRowCommands(bool on) {
    // All three commands share one switch, because each of them acts on the same selected rows.
    EnableCommand(CMD_OPEN, on);
    EnableCommand(CMD_DELETE, on);
    EnableCommand(CMD_UNDELETE, on);
}

// Any change of a row's state: the row commands follow the selection.
void OnRowStateChanged() { EnableRowCommands(AnyRowSelected()); }

// Row 0 gets the focus mark and no row is selected.
void FocusFirstRow() {
    QItemSelectionModel* selection = ListSelection();
    if (!selection) return;
    selection->clearSelection();
    // With no shown rows the current index is cleared, since index(0, 0) would not exist.
    selection->setCurrentIndex(shownRows.count ? listModel->index(0, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
}

// Installs a fill's arrays in place of the last ones, announced as one reset
// together with the sort that puts the rows in order.
void ShowFill(ListRow* rows, const ShownRows& shown, uint32_t count, uint64_t total) {
    // The reset starts before the old arrays are freed, so the view never reads a row that points
    // into freed memory.
    listModel->BeginReset();
    FreeFillArrays();
    listRows = rows;
    listRowCount = count;
    shownRows = shown;
    listedTotal = total;
    // Sorting inside the reset means the view's first look at the new fill already has the rows in
    // order.
    SortShownRows(false);
    listModel->EndReset();
}

}  // namespace

QTreeView* CreateListPane(QWidget* parent) {
    // A new pane starts as a run does: no column set, drives by name,
    // contents by size, largest first.
    FreeFillArrays();
    listMode = LIST_NONE;
    driveSortColumn = 0;
    driveSortReversed = false;
    contentsSortColumn = 1;
    contentsSortReversed = false;

    QTreeView* list = new QTreeView(parent);
    list->setObjectName(QStringLiteral("listPane"));
    list->setAccessibleName(StringText(STR_LIST_NAME));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    list->setTextElideMode(Qt::ElideRight);

    QHeaderView* header = list->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(0);
    InstallHeaderArrowStyle(header);
    // Only PLATFORM_OTHER fits its columns to the width; on other platforms the column widths stay
    // as they are set.
    if (platformKind == PLATFORM_OTHER) InstallColumnFit(list);

    listModel = new ListModel(list);
    list->setModel(listModel);
    // Clearing the global when the model is destroyed turns every later list call into a no-op.
    QObject::connect(listModel, &QObject::destroyed, [] { listModel = nullptr; });
    // A header click sorts by that column. Clicking the same column again reverses the order (see
    // SortListByColumn).
    QObject::connect(header, &QHeaderView::sectionClicked, list, [](int column) { SortListByColumn(column); });
    QItemSelectionModel* selection = list->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, list, [] { OnRowStateChanged(); });
    QObject::connect(selection, &QItemSelectionModel::currentChanged, list, [] { OnRowStateChanged(); });
    return list;
}

void FillDriveList(ItemNode* drives, uint32_t count) {
    if (!listModel) return;
    ForgetListFilter();
    SwitchToDriveColumns();
    ListRow* rows;
    ShownRows shown;
    // Spare slots for scan files are no drives.
    const uint32_t visible = CountVisibleItems(drives, count);
    // If allocation fails the function returns and the previous fill stays shown.
    if (!AllocateFill(visible, &rows, &shown)) return;
    MatchListedFolder(nullptr);
    uint32_t p = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Rows are filled in tree order; p ends at the visible count, which is the size allocated
        // above.
        if (!(drives[i].flags & ITEM_REMOVED)) rows[p++].item = &drives[i];
    }
    // The drive list has no total, so listedTotal becomes 0.
    ShowFill(rows, shown, visible, 0);
    ShowRootStatus();
    SetPieCommandEnabled(false);
    FocusFirstRow();
    UpdateHeaderArrows();
    OnRowStateChanged();
}

uint64_t FillContentsList(ItemNode* entries, uint32_t count, const ItemNode* folder) {
    // Another place, or the same one listed again: the filter ends.
    ForgetListFilter();
    // The column set, the flags and the total are all handled before the listModel check. This way
    // a caller with no pane still gets the flags applied and the total returned.
    if (listModel) SwitchToContentsColumns();
    ReapplyFlaggedNames(entries, count);
    if (markedCount > 0) EnableCommand(CMD_EXPUNGE, true);
    const uint64_t total = SumVisibleTotals(entries, count);
    const uint32_t visible = CountVisibleItems(entries, count);
    if (!listModel) return total;
    // With no folder given, the folder is taken from the first entry's parent; an empty list keeps
    // null.
    if (!folder && count > 0) folder = entries[0].parent;
    // The returned count of gone records is added to the allocation, so they can be listed after
    // the folder's own entries.
    const uint32_t gone = MatchListedFolder(folder);
    ListRow* rows;
    ShownRows shown;
    if (!AllocateFill(visible + gone, &rows, &shown)) return total;
    uint32_t p = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(entries[i].flags & ITEM_REMOVED)) rows[p++].item = &entries[i];
    }
    // The gone rows show records of the earlier tree, which nothing changes.
    for (uint32_t k = 0; k < gone; ++k) rows[p++].item = const_cast<ItemNode*>(GoneRecord(k));
    ShowFill(rows, shown, visible + gone, total);
    if (piePopup) ReloadPieChart(total);
    UpdatePieCommand();
    FocusFirstRow();
    UpdateHeaderArrows();
    OnRowStateChanged();
    return total;
}

uint64_t RefreshPossession(ItemNode* entries, uint32_t count) {
    // Only the total and the column 2 cells are refreshed. The rows are not sorted again and keep
    // their order.
    const uint64_t total = SumVisibleTotals(entries, count);
    if (!listRows) return total;
    listedTotal = total;
    if (listModel) listModel->ColumnChanged(2);
    ReloadPieChart(total);
    return total;
}

ListRow* FindListRow(const ItemNode* item) {
    // A linear search; returns null for an item that is not in the current fill.
    for (uint32_t i = 0; i < listRowCount; ++i) {
        if (listRows[i].item == item) return &listRows[i];
    }
    return nullptr;
}

int ShownRowCount() { return static_cast<int>(shownRows.count); }

ListRow* ShownRow(int position) {
    if (position < 0 || static_cast<uint32_t>(position) >= shownRows.count) return nullptr;
    return &listRows[shownRows.order[position]];
}

int ShownRowPosition(const ListRow* row) {
    // A pointer from outside listRows gives -1, which RedrawListRow passes on to RowChanged.
    if (!row || !listRows || row < listRows || row >= listRows + listRowCount) return -1;
    return ShownPositionOf(static_cast<uint32_t>(row - listRows));
}

ListRow* FocusedListRow() {
    QItemSelectionModel* selection = ListSelection();
    if (!selection) return nullptr;
    // An invalid current index becomes -1, which ShownRow turns into null.
    return ShownRow(selection->currentIndex().isValid() ? selection->currentIndex().row() : -1);
}

std::vector<ListRow*> SelectedListRows() {
    std::vector<ListRow*> rows;
    QItemSelectionModel* selection = ListSelection();
    if (!selection) return rows;
    std::vector<int> positions;
    for (const QItemSelectionRange& range : selection->selection()) {
        // Selection ranges can overlap. The positions are sorted and made unique so each row comes
        // back once, in shown order.
        for (int position = range.top(); position <= range.bottom(); ++position) positions.push_back(position);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    rows.reserve(positions.size());
    for (int position : positions) {
        ListRow* row = ShownRow(position);
        // Gone records from the comparison can be selected but are left out, so the row commands
        // never act on them.
        if (row && !IsEarlierRecord(row->item)) rows.push_back(row);
    }
    return rows;
}

void SelectAndShowRow(int position) {
    QItemSelectionModel* selection = ListSelection();
    if (!selection || position < 0 || static_cast<uint32_t>(position) >= shownRows.count) return;
    const QModelIndex index = listModel->index(position, 0);
    // Select adds this row to the current selection, which keeps the rows already selected.
    selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    listPane->scrollTo(index);
}

void SelectOnlyRow(int position) {
    QItemSelectionModel* selection = ListSelection();
    if (!selection || position < 0 || static_cast<uint32_t>(position) >= shownRows.count) return;
    const QModelIndex index = listModel->index(position, 0);
    // ClearAndSelect makes this row the only one selected.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    listPane->scrollTo(index);
}

void RedrawListRow(const ListRow* row) {
    if (listModel) listModel->RowChanged(ShownRowPosition(row));
}

void RemoveExpungedRows() {
    if (listModel) listModel->RemoveShownOfRemovedItems();
}

void ClearListPane() {
    // Inside one reset: no row of the view may point into the freed records.
    if (listModel) listModel->BeginReset();
    FreeFillArrays();
    // Nor the comparison's match, which names the listed folder.
    MatchListedFolder(nullptr);
    if (listModel) listModel->EndReset();
}

void SortListByColumn(int column) {
    if (listMode == LIST_NONE || column < 0 || column >= ShownColumnCount()) return;
    const bool drives = listMode == LIST_DRIVES;
    int& sortColumn = drives ? driveSortColumn : contentsSortColumn;
    bool& reversed = drives ? driveSortReversed : contentsSortReversed;
    // Worked example: sorting by column 2 and clicking 2 again turns reversed on; clicking column
    // 0 after that sorts by 0 with reversed off.
    if (column == sortColumn) {
        reversed = !reversed;
    } else {
        sortColumn = column;
        reversed = false;
    }
    UpdateHeaderArrows();
    UpdatePieCommand();
    SortShownRows(true);
}

void SelectAllRows() {
    QItemSelectionModel* selection = ListSelection();
    if (!selection) return;
    if (shownRows.count) {
        // The selection covers every shown row and every shown column, from the top-left cell to
        // the bottom-right cell.
        const QItemSelection all(listModel->index(0, 0),
                                 listModel->index(static_cast<int>(shownRows.count) - 1, ShownColumnCount() - 1));
        selection->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (focusPane != listPane) listPane->setFocus(Qt::OtherFocusReason);
    // Every row exactly selected: none keeps the focus mark. Done after the
    // focus moves, which would otherwise put the mark on the first row.
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void NoteFocusPane(QWidget* pane) {
    focusPane = pane;
    if (pane && pane == listPane) {
        // Focus on the list only ever turns the commands on, and only when rows are selected. A
        // null pane leaves the commands as they are.
        if (AnyRowSelected()) EnableRowCommands(true);
    } else if (pane) {
        EnableRowCommands(false);
    }
}

void UpdatePieCommand() {
    // The pie is offered only for contents sorted by column 1 or 2 in their unreversed order.
    SetPieCommandEnabled(listMode == LIST_CONTENTS && (contentsSortColumn == 1 || contentsSortColumn == 2) &&
                         !contentsSortReversed);
}
