/*
 * Fits a tree view's columns to the width of its viewport. FitColumnWidths does the arithmetic,
 * and a ColumnFit attached as a child of the header supplies each column's wanted width and
 * applies the widths that come back. Wanted widths come from SetWanted or from a user drag seen
 * through sectionResized. The fitting flag stops the resizes that Fit makes itself from being
 * recorded as drags. A fit runs again whenever the viewport is resized or the header's section
 * count changes.
 */
#include "views/column_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <cstdint>

// Worked example: available 300, with two other columns wanting 100 and 200. Then others is 300
// and widest is 200. The share is the least of 1, 300/500 = 0.6 and 200/300 = 0.67, so 0.6. The
// other columns get 60 and 120, and shown[0] gets 300 - 180 = 120, which is at least the widest
// shown other (120) and a third of available (100).
void FitColumnWidths(int available, const int* wanted, int count, int* shown) {
    // With no columns at all, shown is left untouched.
    if (count <= 0) return;
    int64_t others = 0;
    int widest = 0;
    for (int i = 1; i < count; ++i) {
        // Negative wants count as 0, so they can neither grow nor shrink the share.
        others += std::max(wanted[i], 0);
        widest = std::max(widest, wanted[i]);
    }
    available = std::max(available, 0);
    // The others' share f (at most 1) keeps available - f * others at least
    // f * widest and at least a third of available.
    double share = 1.0;
    if (others > 0) {
        // Dividing by others + widest keeps the first column at least as wide as the widest other
        // column once that column has been scaled.
        share = std::min(share, double(available) / double(others + widest));
        share = std::min(share, (2.0 * available / 3.0) / double(others));
    }
    int used = 0;
    for (int i = 1; i < count; ++i) {
        // Truncation rounds each scaled width down; the pixels lost that way go to shown[0]
        // through the subtraction below.
        shown[i] = share >= 1.0 ? std::max(wanted[i], 0) : static_cast<int>(std::max(wanted[i], 0) * share);
        used += shown[i];
    }
    shown[0] = std::max(available - used, 0);
}

ColumnFit::ColumnFit(QTreeView* shownList)
    : QObject(shownList->header()), list(shownList), viewport(shownList->viewport()) {
    // The viewport's resize events drive refits, because the viewport width is the width
    // FitColumnWidths is given.
    viewport->installEventFilter(this);
    QHeaderView* header = list->header();
    // Stretching is turned off because the first column, not the last, takes the width that is
    // left over.
    header->setStretchLastSection(false);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // A width the user dragged to is what that column wants from now on.
        if (fitting || column <= 0) return;
        SetWanted(column, width);
    });
    // A column set switched in or out changes the count, so the fit runs again for the new
    // columns.
    connect(header, &QHeaderView::sectionCountChanged, this, [this] { Fit(); });
}

int ColumnFit::Wanted(int column) const {
    if (column >= 0 && static_cast<size_t>(column) < wanted.size() && wanted[static_cast<size_t>(column)] >= 0)
        return wanted[static_cast<size_t>(column)];
    // A column never given a width falls back to its current section size.
    return list->header()->sectionSize(column);
}

void ColumnFit::SetWanted(int column, int width) {
    if (column < 0) return;
    // Slots added for new columns hold -1, meaning no width was given, and Wanted reads them as
    // the section size.
    if (wanted.size() <= static_cast<size_t>(column)) wanted.resize(static_cast<size_t>(column) + 1, -1);
    wanted[static_cast<size_t>(column)] = width;
    Fit();
}

void ColumnFit::Fit() {
    QHeaderView* header = list->header();
    const int count = header->count();
    // The fitting check stops a fit from starting again inside the sectionResized signals that its
    // own resizeSection calls send.
    if (count == 0 || fitting) return;
    std::vector<int> want(static_cast<size_t>(count));
    std::vector<int> shown(static_cast<size_t>(count));
    for (int column = 0; column < count; ++column) {
        // Hidden columns want 0, so they take no share from the visible ones.
        want[static_cast<size_t>(column)] = header->isSectionHidden(column) ? 0 : Wanted(column);
    }
    FitColumnWidths(list->viewport()->width(), want.data(), count, shown.data());
    fitting = true;
    // Column 0 is made Interactive so that resizeSection can set its width.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    for (int column = 0; column < count; ++column) {
        if (!header->isSectionHidden(column)) header->resizeSection(column, shown[static_cast<size_t>(column)]);
    }
    fitting = false;
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Resize || watched != viewport) return false;
    // While the list is being destroyed its viewport may still be resized;
    // by then the list is a tree view no longer, and nothing is fitted.
    if (qobject_cast<QTreeView*>(viewport->parentWidget()) == list) Fit();
    return false;
}

ColumnFit* ColumnFitOf(QHeaderView* header) {
    // Only direct children are searched, which matches the way the constructor parents the fit to
    // the header.
    return header ? header->findChild<ColumnFit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ColumnFit* InstallColumnFit(QTreeView* list) {
    // Installing twice returns the fit that already exists instead of attaching a second one.
    if (ColumnFit* fit = ColumnFitOf(list->header())) return fit;
    return new ColumnFit(list);
}
