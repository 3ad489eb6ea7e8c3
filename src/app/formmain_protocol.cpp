// The main window's side of the protocol: rows from runs, the commands'
// state and the spreadsheet and document exports.
#include "app/formmain.h"

void TFormMain::UpdateProtocolCommands() {
    PanelProtokoll->UpdateProtocolCommands();  // ends in LayoutLeftSide
}

QList<ProtocolRow> TFormMain::ProtocolRows() const {
    const auto& rows = PanelProtokoll->Store().Rows();
    return QList<ProtocolRow>(rows.begin(), rows.end());
}

void TFormMain::sbExcelClick() {
    RunCommandGuarded([this] { officeExports_->sbExcelClick(ProtocolRows()); });
}

void TFormMain::sbWordClick() {
    RunCommandGuarded([this] { officeExports_->sbWordClick(ProtocolRows()); });
}

void TFormMain::AddProtocolRow(const QString& c0, const QString& c1, const QString& c2) {
    PanelProtokoll->AddProtocolRow(c0, c1, c2);
}

int TFormMain::ProtocolRowCount() const {
    return PanelProtokoll->RowCount();
}

void TFormMain::LayoutFinishedRun(int topRow) {
    PanelProtokoll->LayoutFinishedRun(topRow);
}
