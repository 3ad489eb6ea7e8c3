/*
 * Drives the spreadsheet application through late-bound automation calls to export protocol rows,
 * and turns each row into the cell texts sent. ExportToExcel keeps one TExcel for the whole run:
 * Connect attaches to or starts the application, AddWorkbook opens a sheet, and each row goes
 * through ExcelLineItems and SpreadsheetCellText into Items and then WriteLine. AutoFitColumns and
 * an optional SaveWorkbook finish the run, and the application object is released when the TExcel
 * is destroyed.
 */
#include "protocol/excel.h"

#include "protocol/officetext.h"

namespace {
const QString kServer = QStringLiteral("Excel.Application");
}

TExcel::TExcel(platform::IAutomation& automation, QObject* owner)
    : QObject(owner), automation_(automation) {}

TExcel::~TExcel() = default;

bool TExcel::Connect() {
    std::unique_ptr<platform::IAutomationObject> application;
    // Cleared first so ConnectError describes only the latest attempt.
    connectError_.reset();
    try {
        application = automation_.GetActiveObject(kServer);
    } catch (const platform::EAutomationError& error) {
        // Stopped by the operator, or an office that hung (and was ended):
        // no other office is started behind the user's back; he is told.
        if (error.Kind() == platform::AutomationFailure::Cancelled ||
            error.Kind() == platform::AutomationFailure::NoAnswer) {
            throw;
        }
        try {
            application = automation_.CreateObject(kServer);
        } catch (const platform::EAutomationError& error) {
            connectError_ = error;
            return false;
        }
    }
    // Made visible before being stored: if this Put throws, the local object is released and
    // application_ stays as it was.
    application->Put(QStringLiteral("visible"), {true});
    application_ = std::move(application);
    return true;
}

void TExcel::AddWorkbook() {
    auto workbooks = application_->Call(QStringLiteral("Workbooks"));
    // Call gives null when the property yields no object, which would otherwise be dereferenced.
    if (!workbooks) {
        throw platform::EAutomationError(QStringLiteral("Workbooks: no collection"));
    }
    workbooks->Call(QStringLiteral("add"));
}

void TExcel::WriteLine() {
    for (int i = 0; i < Items.size(); ++i) {
        application_->Put(QStringLiteral("Cells"), {static_cast<std::int32_t>(line),
                                                    static_cast<std::int32_t>(i + 1), Items.at(i)});
    }
    ++line;
}

void TExcel::AutoFitColumns() {
    // Selecting every cell first makes Selection cover the whole sheet; a missing cells object
    // only skips the select.
    auto cells = application_->Call(QStringLiteral("cells"));
    if (cells) {
        cells->Call(QStringLiteral("select"));
    }
    auto selection = application_->Call(QStringLiteral("Selection"));
    auto columns = selection ? selection->Call(QStringLiteral("Columns")) : nullptr;
    if (!columns) {
        throw platform::EAutomationError(QStringLiteral("Selection: no columns"));
    }
    columns->Call(QStringLiteral("Autofit"));
}

void TExcel::SelectFirstCell() {
    auto cell = application_->Call(QStringLiteral("Cells"), {std::int32_t{1}, std::int32_t{1}});
    if (!cell) {
        throw platform::EAutomationError(QStringLiteral("Cells: no cell"));
    }
    cell->Call(QStringLiteral("select"));
}

void TExcel::SaveWorkbook(const QString& fileName) {
    auto workbook = application_->Call(QStringLiteral("ActiveWorkbook"));
    if (!workbook) {
        throw platform::EAutomationError(QStringLiteral("ActiveWorkbook: no workbook"));
    }
    workbook->Call(QStringLiteral("SaveAs"), {fileName});
    // false closes without saving again, since SaveAs has written the file.
    workbook->Call(QStringLiteral("Close"), {false});
}

// One pass over the line: leading blanks (characters up to space) are skipped, then each item is
// either a quoted run, where "" gives one quote and a lone quote ends it, or a bare run ending at
// a blank or comma. ' a, "b,""c" ,' gives a, b,"c and an empty item; "a b" gives two items, "a,,b"
// three, an empty line none.
QStringList SplitCommaText(const QString& line) {
    QStringList items;
    const qsizetype n = line.size();
    qsizetype p = 0;
    auto isBlank = [&](qsizetype i) { return i < n && line.at(i).unicode() <= u' '; };
    while (isBlank(p)) {
        ++p;
    }
    while (p < n) {
        QString item;
        if (line.at(p) == u'"') {
            ++p;
            while (p < n) {
                if (line.at(p) == u'"') {
                    if (p + 1 < n && line.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += line.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && line.at(p).unicode() > u' ' && line.at(p) != u',') {
                ++p;
            }
            item = line.mid(start, p - start);
        }
        items.append(item);
        while (isBlank(p)) {
            ++p;
        }
        // Blanks after the comma are skipped too, and a comma directly after it starts an empty
        // bare item.
        if (p < n && line.at(p) == u',') {
            if (p + 1 == n) {
                items.append(QString());  // a trailing comma ends an empty item
            }
            do {
                ++p;
            } while (isBlank(p));
        }
    }
    return items;
}

// Only the first comma becomes a point; later ones survive because quoting keeps them inside the
// item. Quoting and doubling make the split give back one item per cell: say "hi" is sent as "say
// ""hi""" and read back as say "hi".
QStringList ExcelLineItems(const ProtocolRow& row) {
    QStringList quoted;
    for (QString cell : row) {
        const qsizetype comma = cell.indexOf(u',');
        if (comma >= 0) {
            cell[comma] = u'.';
        }
        // Doubled quotes keep a quote inside its cell when split again.
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        quoted.append(QLatin1Char('"') + cell + QLatin1Char('"'));
    }
    return SplitCommaText(quoted.join(u','));
}

int ExportToExcel(platform::IAutomation& automation, const QList<ProtocolRow>& rows, QObject* owner,
                  const QString& saveAs, const ExportProgress& progress) {
    // Freed at the end, also when a call throws, releasing the application.
    const auto excel = std::make_unique<TExcel>(automation, owner);
    if (!excel->Connect()) {
        // The user is told why nothing happened (Calc not installed, ...).
        throw *excel->ConnectError();
    }
    excel->AddWorkbook();
    // Cells SpreadsheetCellText had to cut, counted over all rows.
    int shortened = 0;
    const int total = static_cast<int>(rows.size());
    for (int r = 0; r < total; ++r) {
        // Checked before each row, so a cancel falls between two WriteLine calls and the rows
        // written so far stay in the workbook.
        progress.ThrowIfCancelled();
        excel->Items.clear();
        for (const QString& item : ExcelLineItems(rows.at(r))) {
            bool cut = false;
            excel->Items.append(SpreadsheetCellText(item, &cut));
            shortened += cut ? 1 : 0;
        }
        excel->WriteLine();
        // Reported after the row is written: 3 of 10 once the third row is in.
        progress.Step(r + 1, total);
    }
    // One more check after the last row, so a late cancel skips fitting the columns and saving.
    progress.ThrowIfCancelled();
    excel->AutoFitColumns();
    if (!saveAs.isEmpty()) {
        excel->SaveWorkbook(saveAs);
    }
    return shortened;
}
