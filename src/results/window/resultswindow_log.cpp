// The change log "Änderungen": every entry and correction made in the
// results window, shown and printed.
#include "results/changelog.h"
#include "results/window/resultswindow.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace results {

// Builds the change-log tab: a read-only table whose headers come from ChangeLogColumns, with a
// print button under it. FillChangeLog writes into ChangeLogTable without a null check, so this
// has to run first.
QWidget* ResultsWindow::BuildChangeLog() {
    auto* page = new QWidget(Tabs);
    auto* layout = new QVBoxLayout(page);
    ChangeLogTable = new QTableWidget(0, static_cast<int>(ChangeLogColumns().size()), page);
    ChangeLogTable->setObjectName(QStringLiteral("ChangeLogTable"));
    ChangeLogTable->setHorizontalHeaderLabels(ChangeLogColumns());
    ChangeLogTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ChangeLogTable->verticalHeader()->hide();
    ChangeLogTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(ChangeLogTable, 1);
    auto* row = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("Änderungen drucken"), page);
    print->setObjectName(QStringLiteral("bPrintChanges"));
    connect(print, &QPushButton::clicked, this, [this] { PrintLogClick(); });
    row->addWidget(print);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

// Refills the table from the change list in the event store. Existing cells are reused and only
// missing ones created; setRowCount trims any rows beyond the list.
void ResultsWindow::FillChangeLog() {
    const QList<ChangeRecord>& changes = events_.Data().changes;
    ChangeLogTable->setRowCount(static_cast<int>(changes.size()));
    // Newest first: the question is usually about the last few.
    for (int i = 0; i < changes.size(); ++i) {
        // Row i shows record size-1-i: with three changes, row 0 gets changes[2] and row 2 gets
        // changes[0].
        const QStringList cells = ChangeLogRow(changes[changes.size() - 1 - i]);
        for (int c = 0; c < cells.size(); ++c) {
            QTableWidgetItem* item = ChangeLogTable->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                ChangeLogTable->setItem(i, c, item);
            }
            item->setText(cells[c]);
        }
    }
    // Widths follow the new texts after every fill.
    ChangeLogTable->resizeColumnsToContents();
}

}  // namespace results
