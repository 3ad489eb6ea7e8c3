#pragma once

#include "platform/office/automation.h"
#include "protocol/exportprogress.h"
#include "protocol/protocolrow.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// Wrapper of the spreadsheet application ("Excel.Application") for one
// export: connects, adds a workbook and writes it line by line.
class TExcel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int line MEMBER line)

  public:
    explicit TExcel(platform::IAutomation& automation, QObject* owner = nullptr);
    ~TExcel() override;

    // Attaches to a running spreadsheet application, else starts one, and
    // makes it visible. False (and nothing else changed but ConnectError)
    // when neither works. A cancel, or an office that did not answer, is
    // thrown on.
    bool Connect();
    // Why the last Connect could not start the application.
    const std::optional<platform::EAutomationError>& ConnectError() const { return connectError_; }
    // A new workbook, which becomes the one "Cells" writes to.
    void AddWorkbook();
    // Writes Items into spreadsheet row line, one per column; advances line.
    void WriteLine();
    // Optimal widths for the columns of the whole sheet.
    void AutoFitColumns();
    // Selects the first cell alone, so the sheet is left the way a user
    // opens it (AutoFitColumns leaves every cell selected).
    void SelectFirstCell();
    // Saves the active workbook as fileName (its extension gives the
    // format) and closes it: what a hidden office makes must reach a file.
    void SaveWorkbook(const QString& fileName);

    int line = 1;  // spreadsheet row the next WriteLine fills
    QStringList Items;

  private:
    platform::IAutomation& automation_;
    std::unique_ptr<platform::IAutomationObject> application_;
    std::optional<platform::EAutomationError> connectError_;
};

// Splits comma text: items end at a comma or blank outside double quotes;
// inside quotes commas and blanks belong to the item and "" stands for ".
QStringList SplitCommaText(const QString& line);

// The items one protocol row gives to the spreadsheet: each cell with its
// first "," turned into ".", quoted, joined by "," and split again.
QStringList ExcelLineItems(const ProtocolRow& row);

// The spreadsheet export: every row, header first, into a new workbook of the
// spreadsheet application, then optimal column widths; with saveAs given the
// workbook is then saved under that name and closed. When the application
// cannot be reached, throws Connect's error without another call; a failing
// call after that throws EAutomationError, and what was written stays in the
// workbook. Cells are passed as a spreadsheet cell holds them
// (SpreadsheetCellText); returns how many had to be shortened. progress
// hears of each row and may cancel between two rows.
int ExportToExcel(platform::IAutomation& automation, const QList<ProtocolRow>& rows,
                  QObject* owner = nullptr, const QString& saveAs = QString(),
                  const ExportProgress& progress = {});
