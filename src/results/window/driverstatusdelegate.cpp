/*
 * Turns a driver's event-wide status into the word its participant cell holds, and back, through a
 * combo box of the three entries of kChoices. createEditor fills the box with each choice's text
 * and keeps the enum value as item data. setEditorData maps the cell's word back through
 * DriverStatusOfCell to select the matching item. setModelData writes the chosen status's word
 * into the cell, so the model holds only the word and never the enum.
 */
#include "results/window/driverstatusdelegate.h"

#include "results/scoring.h"

#include <QComboBox>

namespace results {

namespace {

constexpr DriverStatus kChoices[] = {DriverStatus::None, DriverStatus::NotStarted,
                                     DriverStatus::Disqualified};

}  // namespace

DriverStatus DriverStatusOfCell(const QString& text) {
    for (DriverStatus s : kChoices) {
        // None is skipped, so only the set statuses are matched; surrounding spaces are ignored,
        // and any other text, a blank cell included, ends as None.
        if (s != DriverStatus::None && text.trimmed() == DriverStatusText(s)) {
            return s;
        }
    }
    return DriverStatus::None;
}

QWidget* DriverStatusDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("DriverStatusEditor"));
    for (DriverStatus s : kChoices) {
        // "–" for none, so the list does not start with an empty line.
        box->addItem(s == DriverStatus::None ? QStringLiteral("–") : DriverStatusText(s),
                     static_cast<int>(s));
    }
    return box;
}

void DriverStatusDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const DriverStatus status = DriverStatusOfCell(index.data(Qt::EditRole).toString());
    // findData gives -1 when no item carries the value; std::max then selects the first item, "–".
    box->setCurrentIndex(std::max(0, box->findData(static_cast<int>(status))));
}

void DriverStatusDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const auto status = static_cast<DriverStatus>(box->currentData().toInt());
    model->setData(index, DriverStatusText(status), Qt::EditRole);
}

}  // namespace results
