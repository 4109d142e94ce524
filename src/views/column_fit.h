// The desktop's rule for a list's widths: the first column (Name, Storage)
// takes the width the other columns leave, but never less than the widest of
// them or a third of the list; below that the others shrink together, in
// proportion to the widths they want, and elide their texts. Each column's
// wanted width (its default, or where the user dragged it) is kept apart
// from the width it shows, so the list gives the others their room back as
// it grows, and the settings keep what the user chose.
#pragma once

#include <QObject>

#include <vector>

class QHeaderView;
class QTreeView;

// The shown widths of count columns in a list available pixels wide, where
// wanted[i] is what column i wants (wanted[0], the first column's, is not
// read): shown[0] gets what the others leave, at least the widest shown other
// and a third of available.
void FitColumnWidths(int available, const int* wanted, int count, int* shown);

// Keeps a list's columns fitted to its width as the list and the columns
// change; a child of the list's header.
class ColumnFit : public QObject {
    Q_OBJECT

public:
    explicit ColumnFit(QTreeView* list);

    // The width column wants (the one given last or dragged to), which the
    // settings keep; its shown width where none was given.
    int Wanted(int column) const;
    // The columns want these widths now (a column set switched); fits them.
    void SetWanted(int column, int width);
    // Gives each column its shown width for the list's width now.
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* list;
    QWidget* viewport;  // the list's, which the fit watches for its width
    std::vector<int> wanted;
    bool fitting = false;
};

// The fit installed on list by InstallColumnFit; none where none is.
ColumnFit* ColumnFitOf(QHeaderView* header);
ColumnFit* InstallColumnFit(QTreeView* list);
