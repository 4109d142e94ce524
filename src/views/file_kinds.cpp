/*
 * Runs the File Types and Largest Files windows over a count that a FileKindsWorker makes below a
 * place. A single FileKindsHub, created on first show and parented to the owner window, holds all
 * the state in State: the place counted, a request serial, a pause count, a due flag and the last
 * tally shown. StartCount hands the worker the place together with a new serial. ReportToHub
 * queues the finished result onto the hub, where it is taken only with no pause held, only through
 * TakeFileKindsTally with the newest serial, and only if the place has not changed since; then
 * both RowsModel tables are refilled. Activating a kind narrows Largest Files to that kind using
 * the same tally, and activating a file takes the main window there.
 */
#include "views/file_kinds.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "deletion/marks.h"
#include "model/display_name.h"
#include "model/format.h"
#include "model/item_tree.h"
#include "model/path_list.h"
#include "platform/nested_loops.h"
#include "platform/owner_window.h"
#include "platform/storage_device.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "scan/folder_tree.h"
#include "scan/history.h"
#include "scan/navigation.h"
#include "scan/scan_control.h"
#include "views/file_kinds_worker.h"
#include "views/image_list.h"
#include "views/list_columns.h"
#include "views/list_model.h"
#include "views/size_choice.h"
#include "views/type_cache.h"

// Null until CreateHub runs, and cleared again by the hub's destructor, so every entry point
// checks it through Hub.
FileKindsHub* fileKindsHub = nullptr;

namespace {

// One kind as the File Types list shows it.
struct KindRow {
    // family and key identify the kind when Largest Files is narrowed to it; type and extension
    // are only shown.
    QString type;
    QString extension;
    QIcon icon;
    uint64_t count;
    uint64_t bytes;
    FileKindFamily family;
    std::u16string key;
};

// One of the largest files as the Largest Files list shows it.
struct LargeRow {
    // item points into the item tree. ForgetFileKindsItems empties both lists so that no row keeps
    // such a pointer.
    const ItemNode* item;
    QString name;
    QString folder;
    QIcon icon;
    uint64_t bytes;
    int64_t modified;  // TimeStamp; 0 unknown
};

// Text columns sort without regard to case.
int CompareText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

template <typename T>
int CompareNumbers(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The Share column's text: Percent of part in whole, followed by a percent sign.
QString PercentText(uint64_t part, uint64_t whole) { return QString::number(Percent(part, whole)) + u'%'; }

QString ModifiedText(int64_t stamp) {
    // A stamp of 0 means the time is unknown, and the cell is left empty.
    if (stamp == 0) return QString();
    char16_t text[32] = {};
    FormatModified(UnixSecondsOfTimeStamp(stamp), text, 32);
    return QString::fromUtf16(text);
}

// A table of rows of one kind, sorted by the header's column; the view asks
// for the sort, the model keeps it across new contents.
template <typename Row>
class RowsModel : public QAbstractTableModel {
public:
    // The order starts descending, matching the sort indicator that NewList sets.
    RowsModel(QObject* parent, int columns, int sortColumn) : QAbstractTableModel(parent), columns(columns), sortColumn(sortColumn) {}

    std::vector<Row> rows;
    int columns;
    int sortColumn;
    Qt::SortOrder order = Qt::DescendingOrder;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns; }

    // Sorts a permutation of row indexes first, so that moved[old] = new is known before the rows
    // themselves are moved.
    void sort(int column, Qt::SortOrder newOrder) override {
        sortColumn = column;
        order = newOrder;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        // This local shadows the member order; the comparator reads the member through
        // this->order.
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // A stable sort keeps rows that compare equal in the order they already had.
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
            const int compared = Compare(rows[a], rows[b], sortColumn);
            return this->order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        std::vector<int> moved(rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            // Worked example: sizes [5, 9, 7] in descending order give order [1, 2, 0], so
            // moved[1] = 0, moved[2] = 1 and moved[0] = 2. A selection on the old row 0 (size 5)
            // then moves to row 2.
            moved[order[i]] = static_cast<int>(i);
            sorted.push_back(std::move(rows[order[i]]));
        }
        rows = std::move(sorted);
        // Selection and focus follow their rows.
        QModelIndexList after;
        for (const QModelIndex& index : before)
            after.push_back(this->index(moved[static_cast<size_t>(index.row())], index.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        // Sent so the header asks again for SortData and redraws the arrows for the new column and
        // direction.
        emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    }

    // The header's sort arrow, as every list of the program shows it, and
    // the order a first click on a column gives: largest and latest first
    // for the numbers and dates.
    QVariant SortData(int section, int role, bool numeric) const {
        // Numbers and dates open descending on a first click; text columns open ascending.
        if (role == Qt::InitialSortOrderRole) return numeric ? Qt::DescendingOrder : Qt::AscendingOrder;
        const int arrow = section == sortColumn ? SortArrowImage(order == Qt::DescendingOrder) : int(IMAGE_NO_ARROW);
        return HeaderArrowData(arrow, role);
    }

    // New contents, in the sort order chosen last.
    void Set(std::vector<Row> fresh) {
        // A reset, so any selection in the view is dropped along with the old rows.
        beginResetModel();
        rows = std::move(fresh);
        std::stable_sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) {
            const int compared = Compare(a, b, sortColumn);
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
        endResetModel();
    }

    // Specialised below for each row type; it returns below zero, zero or above zero, in the way
    // strcmp does.
    static int Compare(const Row& a, const Row& b, int column);
};

using TypesModel = RowsModel<KindRow>;
using LargestModel = RowsModel<LargeRow>;

template <>
int TypesModel::Compare(const KindRow& a, const KindRow& b, int column) {
    switch (column) {
    case TYPES_TYPE: {
        const int compared = CompareText(a.type, b.type);
        // Rows of the same type are ordered by extension.
        return compared ? compared : CompareText(a.extension, b.extension);
    }
    case TYPES_EXTENSION: return CompareText(a.extension, b.extension);
    case TYPES_FILES: return CompareNumbers(a.count, b.count);
    // Share is computed from bytes, so sorting by Share and by Size gives the same order.
    default: return CompareNumbers(a.bytes, b.bytes);  // Size and Share
    }
}

template <>
int LargestModel::Compare(const LargeRow& a, const LargeRow& b, int column) {
    switch (column) {
    case LARGEST_NAME: return CompareNames(a.item->name, b.item->name);
    case LARGEST_FOLDER: {
        const int compared = CompareText(a.folder, b.folder);
        // Files in the same folder are ordered by name.
        return compared ? compared : CompareNames(a.item->name, b.item->name);
    }
    case LARGEST_MODIFIED: return CompareNumbers(a.modified, b.modified);
    default: return CompareNumbers(a.bytes, b.bytes);
    }
}

}  // namespace

// Everything the windows hold, in one object.
struct FileKindsHub::State {
    // Started in the hub's constructor and stopped in its destructor; ReportToHub is its callback,
    // with the hub as context.
    FileKindsWorker worker;
    const ItemNode* place = nullptr;  // the place counted; none before a count or after ForgetFileKindsItems
    uint64_t serial = 0;              // of the newest request
    // Nested pauses add up; a count can start only when every PauseFileKinds has been matched by a
    // ResumeFileKinds.
    int pauses = 0;
    bool due = false;                 // a count is to start once no pause holds
    FileKindsTally shown;             // the finished count the windows show
    bool countShown = false;          // shown belongs to place as it is now
    // The kind the Largest Files list is narrowed to; every kind when none.
    bool narrowed = false;
    FileKindFamily narrowFamily = KIND_EXTENSION;
    std::u16string narrowKey;
    QString narrowName;
    // QPointers become null when the main window deletes these windows along with itself.
    QPointer<QWidget> typesWindow;
    QPointer<QWidget> largestWindow;
    QPointer<QTreeView> typesList;
    QPointer<QTreeView> largestList;
    QPointer<QLabel> typesLabel;
    QPointer<QLabel> largestLabel;
    QPointer<QPushButton> allKinds;
    // Both models are children of the hub and are deleted with it.
    TypesModel* typesModel = nullptr;
    LargestModel* largestModel = nullptr;
};

namespace {

using State = FileKindsHub::State;

// Null when no hub exists yet, so every public call does nothing before a window has been shown.
State* Hub() { return fileKindsHub ? fileKindsHub->state : nullptr; }

// A hidden window counts as closed, so counting waits until a window is visible.
bool AnyWindowOpen(const State* state) {
    return (state->typesWindow && state->typesWindow->isVisible()) ||
           (state->largestWindow && state->largestWindow->isVisible());
}

QString PlaceText(const ItemNode* place) {
    if (!place) return QString();
    return ItemDisplayPath(place);
}

// What the type column says of a kind, and its icon: for a kind by
// extension the type cache's text, as the list shows it.
void NameKind(const FileKind& kind, KindRow* row) {
    switch (kind.family) {
    case KIND_EXTENSION: {
        row->extension = QString::fromStdU16String(kind.key);
        const TypeCacheEntry* entry = LookupFileType(kind.sample);
        if (entry && entry->typeName) row->type = QString::fromUtf16(entry->typeName);
        row->icon = SmallImage(entry ? entry->iconIndex : IMAGE_FILE);
        break;
    }
    case KIND_NO_EXTENSION:
        row->type = StringText(STR_KINDS_NO_EXTENSION);
        row->icon = SmallImage(IMAGE_FILE);
        break;
    case KIND_LINK:
        row->type = StringText(STR_SYMBOLIC_LINK);
        row->icon = SmallImageLinked(IMAGE_FILE, false);
        break;
    case KIND_DATABASE:
        row->type = QString::fromUtf16(databaseFolderName);
        row->icon = SmallImage(ListImageOf(kind.sample));
        break;
    }
}

QString KindName(const KindRow& row) {
    if (row.extension.isEmpty()) return row.type;
    if (row.type.isEmpty()) return row.extension;
    return StringText(STR_KIND_WITH_EXTENSION).arg(row.type, row.extension);
}

void ShowLabels(State* state) {
    const QString place = PlaceText(state->place);
    QString types, largest;
    // Three states: no place, a place whose count is still running, and a finished count whose
    // numbers can be shown.
    if (!state->place) {
        types = largest = StringText(STR_KINDS_NOTHING);
    } else if (!state->countShown) {
        types = largest = StringText(STR_KINDS_COUNTING).arg(place);
    } else {
        types = StringText(STR_KINDS_BELOW)
                    .arg(GroupedText(state->shown.files), GroupedText(state->shown.kinds.size()), place,
                         SizeText(state->shown.placeBytes));
        largest = state->narrowed ? StringText(STR_LARGEST_OF_KIND).arg(state->narrowName, place)
                                  : StringText(STR_LARGEST_BELOW).arg(place);
    }
    if (state->typesLabel) state->typesLabel->setText(types);
    if (state->largestLabel) state->largestLabel->setText(largest);
    if (state->allKinds) state->allKinds->setVisible(state->narrowed);
}

void FillLargest(State* state) {
    if (!state->largestModel) return;
    const std::vector<LargeFile>* files = &state->shown.largest;
    if (state->narrowed) {
        // When narrowed, the list stays empty if no kind in the tally matches the saved family and
        // key.
        files = nullptr;
        for (const FileKind& kind : state->shown.kinds)
            if (kind.family == state->narrowFamily && kind.key == state->narrowKey) files = &kind.largest;
    }
    std::vector<LargeRow> rows;
    char16_t path[PATH_CHARS];
    for (size_t i = 0; files && i < files->size(); ++i) {
        const ItemNode* item = (*files)[i].item;
        // Built from the tree item itself, so the name, icon and date show the item as it is now.
        LargeRow row{item, DisplayName(item->name), QString(), SmallImage(ListImageOf(item)), (*files)[i].bytes,
                     item->modified};
        if (item->parent && ItemFolderPath(path, PATH_CHARS, item->parent)) row.folder = DisplayPath(path);
        // A link gets the linked version of its own icon; the max with 0 keeps a negative image
        // index from reaching it.
        if (item->flags & ITEM_LINK) row.icon = SmallImageLinked(std::max(ListImageOf(item), 0), false);
        rows.push_back(std::move(row));
    }
    state->largestModel->Set(std::move(rows));
}

void FillTypes(State* state) {
    if (!state->typesModel) return;
    std::vector<KindRow> rows;
    rows.reserve(state->shown.kinds.size());
    for (const FileKind& kind : state->shown.kinds) {
        // Count and bytes are copied from the tally, and NameKind fills in the type, extension and
        // icon.
        KindRow row{QString(), QString(), QIcon(), kind.count, kind.bytes, kind.family, kind.key};
        NameKind(kind, &row);
        rows.push_back(std::move(row));
    }
    state->typesModel->Set(std::move(rows));
}

// Empties both lists: nothing of the tree stays in them.
void ClearLists(State* state) {
    // Setting countShown to false makes ShowLabels say counting, not show the old numbers.
    state->shown = FileKindsTally();
    state->countShown = false;
    if (state->typesModel) state->typesModel->Set({});
    if (state->largestModel) state->largestModel->Set({});
}

// Hands the worker the place, unless a pause holds (then it starts after)
// or no window is open (then when one opens).
void StartCount(State* state) {
    // due and the serial both change before the checks. A deferred request still moves past any
    // earlier serial, and it starts later through ResumeFileKinds, or through a window show that
    // calls StartCount again.
    state->due = true;
    ++state->serial;
    if (state->pauses > 0 || !AnyWindowOpen(state)) return;
    state->due = false;
    // From here the labels say counting until ReportToHub marks the new tally as shown.
    state->countShown = false;
    if (state->place)
        RequestFileKinds(&state->worker, state->place, state->serial);
    else
        ClearLists(state);
    ShowLabels(state);
}

// Runs on the worker after a finished count: the interface takes it on its
// own turn.
void ReportToHub(void* context) {
    // context is the hub passed in at StartFileKindsWorker. The lambda runs on the hub's thread
    // because of the queued connection.
    auto* hub = static_cast<FileKindsHub*>(context);
    QMetaObject::invokeMethod(
        hub,
        [hub] {
            State* state = hub->state;
            FileKindsTally tally;
            // A result that arrives while paused is not taken. Only TakeFileKindsTally with the
            // newest serial gives a tally back.
            if (state->pauses > 0 || !TakeFileKindsTally(&state->worker, state->serial, &tally)) return;
            // A tally for a place that has since been replaced is thrown away, since its items may
            // no longer be the ones listed.
            if (tally.place != state->place) return;
            state->shown = std::move(tally);
            state->countShown = true;
            FillTypes(state);
            FillLargest(state);
            ShowLabels(state);
            // Emitted only after both lists and labels show the new tally.
            emit hub->TallyShown();
        },
        Qt::QueuedConnection);
}

// Goes to the folder of item in the main window, item's row selected and
// focused, as a navigation does; the place left is kept in the history.
void GoToFile(const ItemNode* item) {
    // Removed items, a running scan and a nested loop all stop the jump before the user is asked
    // anything.
    if (!item || (item->flags & ITEM_REMOVED) || scanState != SCAN_IDLE || InsideNestedLoop()) return;
    if (!ConfirmLeavePlace(OwnerWindow())) return;
    std::vector<std::u16string> names;
    // Names are collected from the item up to the node that has no parent, which is left out, then
    // reversed so the path reads from the top down.
    for (const ItemNode* at = item; at && at->parent; at = at->parent) names.emplace_back(at->name);
    std::reverse(names.begin(), names.end());
    PathList* place = PathListFromNames(names);
    if (!place) return;
    // The current folder is recorded before navigating, so going back returns to it.
    RecordPlace(CurrentFolderItem(), HISTORY_PUSH);
    EnableHistoryAfterPush();
    NavigateTo(place);
    if (QWidget* window = OwnerWindow()) {
        window->raise();
        window->activateWindow();
    }
}

void NarrowLargest(State* state, const KindRow* kind) {
    // A null kind undoes the narrowing and shows the largest files of every kind.
    state->narrowed = kind != nullptr;
    if (kind) {
        state->narrowFamily = kind->family;
        state->narrowKey = kind->key;
        state->narrowName = KindName(*kind);
    }
    FillLargest(state);
    ShowLabels(state);
}

QTreeView* NewList(QWidget* window, QAbstractItemModel* model, const char* name, uint32_t accessibleName,
                   int sortColumn) {
    auto* list = new QTreeView(window);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(StringText(accessibleName));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setModel(model);
    // Setting the indicator before enabling sorting makes the view's first sort call ask for this
    // column in descending order.
    list->header()->setSortIndicator(sortColumn, Qt::DescendingOrder);
    list->setSortingEnabled(true);
    list->header()->setSectionsMovable(false);
    InstallHeaderArrowStyle(list->header());
    return list;
}

// Gives each column of list the width its header (with the sort arrow) and
// its widest expected text need, and window the width that shows them all
// without a scroll bar, beside the main window where the screen has room.
void SizeToColumns(QWidget* window, QTreeView* list, const QStringList& samples) {
    // Each column gets the larger of its header width and its sample width, plus room. Room is
    // both header margins, the icon width (at least 16) and 12 more.
    const QFontMetrics metrics(list->font());
    QAbstractItemModel* model = list->model();
    const int room = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin) + std::max(list->iconSize().width(), 16) + 12;
    int wide = 0;
    for (int column = 0; column < samples.size(); ++column) {
        const QString header = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const int width = std::max(metrics.horizontalAdvance(header), metrics.horizontalAdvance(samples[column])) + room;
        list->setColumnWidth(column, width);
        wide += width;
    }
    const QMargins margins = window->layout() ? window->layout()->contentsMargins() : QMargins();
    // The frame includes the width of a vertical scroll bar, so even a long list shows every
    // column.
    const int frame = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = wide + frame + margins.left() + margins.right();
    QWidget* owner = OwnerWindow();
    const QRect beside = owner ? owner->frameGeometry() : QRect();
    const QRect screen = (owner && owner->screen()) ? owner->screen()->availableGeometry() : QRect();
    // The height matches the main window, capped by the screen. With no owner it is 30 lines of
    // text.
    const int height = beside.isValid() ? std::min(beside.height(), std::max(screen.height(), 1)) : metrics.height() * 30;
    window->resize(width, height);
    if (!beside.isValid() || !screen.isValid()) return;
    // Right of the main window, else left of it, else at the screen's right edge.
    int x = beside.right() + 1;
    // Worked example: screen 0..1919, main window 1000..1800, width 600. Right of it needs 1801 +
    // 600 > 1920, so x becomes 1000 - 600 = 400, which is on the screen.
    if (x + width > screen.right() + 1) x = beside.left() - width;
    if (x < screen.left()) x = std::max(screen.left(), screen.right() + 1 - width);
    window->move(x, std::max(screen.top(), beside.top()));
}

QWidget* NewWindow(const char* name, uint32_t title) {
    // A Qt::Window child of the owner is a separate top-level window that the owner deletes when
    // it goes.
    auto* window = new QWidget(OwnerWindow(), Qt::Window);
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(StringText(title));
    window->setAccessibleName(StringText(title));
    return window;
}

void CreateHub() {
    if (fileKindsHub) return;
    // The hub is parented to the owner window and is created once; later calls keep the existing
    // hub.
    fileKindsHub = new FileKindsHub(OwnerWindow());
}

void BuildLargestWindow(State* state) {
    // Built once. Later calls find it through the QPointer unless the main window has deleted it.
    if (state->largestWindow) return;
    QWidget* window = NewWindow("largestFilesWindow", STR_LARGEST_FILES_TITLE);
    auto* layout = new QVBoxLayout(window);
    auto* top = new QHBoxLayout();
    auto* label = new QLabel(window);
    label->setWordWrap(true);
    auto* allKinds = new QPushButton(StringText(STR_LARGEST_ALL_KINDS), window);
    allKinds->setObjectName(QStringLiteral("allKindsButton"));
    // Hidden until a kind narrows the list; ShowLabels then shows it.
    allKinds->setVisible(false);
    top->addWidget(label, 1);
    top->addWidget(allKinds);
    auto* list = NewList(window, state->largestModel, "largestFilesList", STR_LARGEST_FILES_LIST, LARGEST_SIZE);
    label->setBuddy(list);
    layout->addLayout(top);
    layout->addWidget(list);
    // Room for a long name and folder, a byte count of hundreds of terabytes
    // and a date of another year.
    SizeToColumns(window, list,
                  {QString(26, QLatin1Char('n')), QString(36, QLatin1Char('n')), QStringLiteral("000,000,000,000,000"),
                   QStringLiteral("00/00  0000")});
    QObject::connect(list, &QAbstractItemView::activated, window, [](const QModelIndex& index) {
        State* state = Hub();
        // The hub or the row may be gone by the time the signal arrives, so both are checked
        // before the item is used.
        if (!state || !index.isValid() || static_cast<size_t>(index.row()) >= state->largestModel->rows.size()) return;
        GoToFile(state->largestModel->rows[static_cast<size_t>(index.row())].item);
    });
    QObject::connect(allKinds, &QPushButton::clicked, window, [] {
        if (State* state = Hub()) NarrowLargest(state, nullptr);
    });
    state->largestWindow = window;
    state->largestList = list;
    state->largestLabel = label;
    state->allKinds = allKinds;
}

void OpenWindow(QWidget* window) {
    // Showing, raising and activating brings an existing window to the front as well as opening a
    // new one.
    window->show();
    window->raise();
    window->activateWindow();
}

void BuildTypesWindow(State* state) {
    if (state->typesWindow) return;
    QWidget* window = NewWindow("fileTypesWindow", STR_FILE_TYPES_TITLE);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(window);
    label->setWordWrap(true);
    auto* list = NewList(window, state->typesModel, "fileTypesList", STR_FILE_TYPES_LIST, TYPES_SIZE);
    label->setBuddy(list);
    layout->addWidget(label);
    layout->addWidget(list);
    // Room for a long type text and for byte counts of hundreds of terabytes.
    SizeToColumns(window, list,
                  {QStringLiteral("OpenDocument presentation"), QStringLiteral(".TAR.ZST"), QStringLiteral("0,000,000"),
                   QStringLiteral("000,000,000,000,000"), QStringLiteral("100%")});
    QObject::connect(list, &QAbstractItemView::activated, window, [](const QModelIndex& index) {
        State* state = Hub();
        if (!state || !index.isValid() || static_cast<size_t>(index.row()) >= state->typesModel->rows.size()) return;
        // The count shown holds every kind's largest files already.
        BuildLargestWindow(state);
        // Narrowing reads the tally already shown, so no new count is started.
        NarrowLargest(state, &state->typesModel->rows[static_cast<size_t>(index.row())]);
        OpenWindow(state->largestWindow);
    });
    state->typesWindow = window;
    state->typesList = list;
    state->typesLabel = label;
}

}  // namespace

namespace {

QVariant TypesCell(const KindRow& row, int column, uint64_t whole, int role) {
    // Only the Type column shows an icon.
    if (role == Qt::DecorationRole) return column == TYPES_TYPE ? QVariant(row.icon) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((column >= TYPES_FILES ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) return column == TYPES_SIZE ? QVariant(SizeToolTip(row.bytes)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
    switch (column) {
    case TYPES_TYPE: return row.type;
    case TYPES_EXTENSION: return row.extension;
    case TYPES_FILES: return GroupedText(row.count);
    case TYPES_SIZE: return SizeText(row.bytes);
    // The whole is the place's total byte count from the shown tally; Percent gets 0 when there is
    // no hub.
    case TYPES_SHARE: return PercentText(row.bytes, whole);
    default: return QVariant();
    }
}

QVariant LargestCell(const LargeRow& row, int column, int role) {
    if (role == Qt::DecorationRole) return column == LARGEST_NAME ? QVariant(row.icon) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((column == LARGEST_SIZE ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) return column == LARGEST_SIZE ? QVariant(SizeToolTip(row.bytes)) : QVariant();
    // Screen readers are told that a link is a link, since the text alone shows only its name.
    if (role == Qt::AccessibleDescriptionRole && column == LARGEST_NAME && (row.item->flags & ITEM_LINK))
        return StringText(STR_SYMBOLIC_LINK);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
    switch (column) {
    case LARGEST_NAME: return row.name;
    case LARGEST_FOLDER: return row.folder;
    case LARGEST_SIZE: return SizeText(row.bytes);
    case LARGEST_MODIFIED: return ModifiedText(row.modified);
    default: return QVariant();
    }
}

QVariant HeaderText(int section, const uint32_t* texts, int count, int role) {
    // Sections outside the table give no text.
    if (section < 0 || section >= count) return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return StringText(texts[section]);
    return QVariant();
}

// Indexed by the TYPES_ column constants, so the order here must match those constants.
constexpr uint32_t TYPES_HEADERS[TYPES_COLUMNS] = {STR_HEADER_TYPE, STR_KINDS_EXTENSION, STR_KINDS_FILES,
                                                   STR_HEADER_SIZE, STR_KINDS_SHARE};
constexpr uint32_t LARGEST_HEADERS[LARGEST_COLUMNS] = {STR_HEADER_NAME, STR_KINDS_FOLDER, STR_HEADER_SIZE,
                                                       STR_HEADER_MODIFIED};

// The two models' cells: the rows are plain records, the texts made as asked.
class TypesTable : public TypesModel {
public:
    using TypesModel::TypesModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || static_cast<size_t>(index.row()) >= rows.size()) return QVariant();
        const State* state = Hub();
        return TypesCell(rows[static_cast<size_t>(index.row())], index.column(), state ? state->shown.placeBytes : 0,
                         role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return QVariant();
        if (role == Qt::TextAlignmentRole && section >= TYPES_FILES)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::DecorationRole || role == Qt::AccessibleDescriptionRole || role == Qt::InitialSortOrderRole)
            return SortData(section, role, section >= TYPES_FILES);
        return HeaderText(section, TYPES_HEADERS, TYPES_COLUMNS, role);
    }
};

class LargestTable : public LargestModel {
public:
    using LargestModel::LargestModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || static_cast<size_t>(index.row()) >= rows.size()) return QVariant();
        return LargestCell(rows[static_cast<size_t>(index.row())], index.column(), role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return QVariant();
        if (role == Qt::TextAlignmentRole && section == LARGEST_SIZE)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::DecorationRole || role == Qt::AccessibleDescriptionRole || role == Qt::InitialSortOrderRole)
            return SortData(section, role, section == LARGEST_SIZE || section == LARGEST_MODIFIED);
        return HeaderText(section, LARGEST_HEADERS, LARGEST_COLUMNS, role);
    }
};

}  // namespace

FileKindsHub::FileKindsHub(QObject* parent) : QObject(parent), state(new State) {
    // Both models are made before the worker starts, so a report can never reach a hub that has no
    // models.
    state->typesModel = new TypesTable(this, TYPES_COLUMNS, TYPES_SIZE);
    state->largestModel = new LargestTable(this, LARGEST_COLUMNS, LARGEST_SIZE);
    StartFileKindsWorker(&state->worker, ReportToHub, this);
}

FileKindsHub::~FileKindsHub() {
    // Reading is stopped and the worker is stopped before State is freed, because ReportToHub's
    // queued lambda reads hub->state.
    StopFileKindsReading(&state->worker);
    StopFileKindsWorker(&state->worker);
    // The windows belong to the main window; they go with it, or here when
    // the hub goes first.
    delete state->typesWindow.data();
    // Deleting through a QPointer that is already null does nothing, so this also works after the
    // main window has taken the windows with it.
    delete state->largestWindow.data();
    delete state;
    state = nullptr;
    // The global is cleared only if it still names this hub.
    if (fileKindsHub == this) fileKindsHub = nullptr;
}

void ShowFileTypesWindow() {
    CreateHub();
    State* state = Hub();
    BuildTypesWindow(state);
    // The window is opened before StartCount, which starts a count only while a window is visible.
    OpenWindow(state->typesWindow);
    state->place = listedPlace;
    StartCount(state);
}

void ShowLargestFilesWindow() {
    CreateHub();
    State* state = Hub();
    BuildLargestWindow(state);
    OpenWindow(state->largestWindow);
    // Opening Largest Files directly always shows every kind.
    state->narrowed = false;
    state->place = listedPlace;
    StartCount(state);
}

void ForgetFileKindsItems() {
    State* state = Hub();
    if (!state) return;
    // The worker stops reading and every pointer into the tree is dropped before the tree can be
    // freed.
    StopFileKindsReading(&state->worker);
    state->place = nullptr;
    state->due = false;
    ClearLists(state);
    ShowLabels(state);
}

void RefreshFileKinds() {
    State* state = Hub();
    if (!state) return;
    // A place an expunge removed is gone from the list: the listed place takes its turn.
    if (!state->place || (state->place->flags & ITEM_REMOVED)) state->place = listedPlace;
    StartCount(state);
}

void PauseFileKinds() {
    State* state = Hub();
    if (!state) return;
    ++state->pauses;
    // due is set only when a count was actually interrupted, so ResumeFileKinds starts it again.
    if (StopFileKindsReading(&state->worker)) state->due = true;
}

void ResumeFileKinds() {
    State* state = Hub();
    if (!state) return;
    // An unmatched resume does nothing rather than driving the count below zero.
    if (state->pauses > 0) --state->pauses;
    if (state->pauses == 0 && state->due) StartCount(state);
}

QWidget* FileTypesWindow() { return Hub() ? Hub()->typesWindow.data() : nullptr; }
QWidget* LargestFilesWindow() { return Hub() ? Hub()->largestWindow.data() : nullptr; }
QTreeView* FileTypesList() { return Hub() ? Hub()->typesList.data() : nullptr; }
QTreeView* LargestFilesList() { return Hub() ? Hub()->largestList.data() : nullptr; }

bool FileKindsCounting() {
    State* state = Hub();
    if (!state) return false;
    // True while a count is waiting to start, or while the place has one running whose tally is
    // not yet shown.
    return state->due || (state->place && !state->countShown);
}
