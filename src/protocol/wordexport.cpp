/*
 * Drives a word processor through an automation interface to build the protocol document.
 * ExportToWord creates the "Word.Basic" object, opens the template or a new document, inserts the
 * rows as TAB-separated text, turns it into a three-column table and saves it, reporting progress
 * after each call. An EAutomationError ends the sequence and is passed to OnFailed. A scope guard
 * turns the hourglass off however the function exits. The free functions choose the template path
 * and build the hint and the inserted text.
 */
#include "protocol/wordexport.h"

#include "protocol/officetext.h"
#include "timing/formatting.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

using platform::AutomationArg;

TWordExport::TWordExport(platform::IAutomation& automation, const platform::ILocalClock& clock)
    : automation_(automation), clock_(clock) {}

bool TWordExport::ExportToWord(WordMode mode, const QString& fileName,
                               const QList<ProtocolRow>& rows, const ExportProgress& progress) {
    if (OnHourglass) {
        OnHourglass(*this, true);
    }
    // The cursor comes back however the export ends.
    const auto restore = qScopeGuard([this] {
        if (OnHourglass) {
            OnHourglass(*this, false);
        }
    });
    std::optional<platform::EAutomationError> failure;
    try {
        // Save mode makes one more call (AppClose), so it has 8 steps against 7.
        const int steps = mode == WordMode::Save ? 8 : 7;
        int done = 0;
        // After each call; a cancel is heard before the next one.
        const auto next = [&] {
            progress.Step(++done, steps);
            // No cancel check follows the last step, because every call has been made by then.
            if (done < steps) {
                progress.ThrowIfCancelled();
            }
        };
        progress.ThrowIfCancelled();
        const auto word = automation_.CreateObject(QStringLiteral("Word.Basic"));
        next();
        word->Call(mode == WordMode::Show ? QStringLiteral("AppMaximize")
                                          : QStringLiteral("AppMinimize"));
        next();
        // Only save mode falls back to FileNew; show mode calls FileOpen with TemplateDocPath
        // whether or not the file exists.
        if (mode == WordMode::Save && !QFileInfo::exists(TemplateDocPath)) {
            word->Call(QStringLiteral("FileNew"));
        } else {
            word->Call(QStringLiteral("FileOpen"), {TemplateDocPath});
        }
        next();
        word->Call(QStringLiteral("Insert"), {WordProtocolText(rows)});
        next();
        // The select argument of 1 extends the selection upward over the inserted text, so that
        // TextToTable converts all of it.
        word->Call(QStringLiteral("LineUp"), {std::int32_t{32700}, std::int32_t{1}});
        next();
        // Three columns match the three cells of each row. Rows carry no separator of their own,
        // so the TAB-separated cells wrap into rows every three.
        word->Call(QStringLiteral("TextToTable"),
                   {AutomationArg::Named(QStringLiteral("ConvertFrom"), std::int32_t{1}),
                    AutomationArg::Named(QStringLiteral("NumColumns"), std::int32_t{3})});
        next();
        word->Call(QStringLiteral("FileSaveAs"), {fileName});
        next();
        if (mode == WordMode::Save) {
            word->Call(QStringLiteral("AppClose"));
            next();
        }
    } catch (const platform::EAutomationError& error) {
        failure = error;  // reported once the word processor is released
    }
    if (failure && OnFailed) {
        OnFailed(*this, *failure);
    }
    return !failure;
}

bool TWordExport::sbWordClick(const QList<ProtocolRow>& rows) {
    return ExportToWord(WordMode::Show, WordFileName(), rows);
}

QString TWordExport::WordFileName() const {
    return FileStamp(clock_.Now()) + QStringLiteral(".doc");
}

QString FindTemplateDoc(const QStringList& paths) {
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    // With an empty list, value(0) gives an empty string.
    return paths.value(0);
}

QString NoTemplateHint(const QStringList& paths) {
    QStringList places;
    for (const QString& path : paths) {
        places.append(QStringLiteral("„") + QDir::toNativeSeparators(path) + QStringLiteral("“"));
    }
    return QStringLiteral(
               "Datei in MS Word: keine Vorlage gefunden.\nDie Vorlage wird hier gesucht, die "
               "erste vorhandene zählt:\n") +
           places.join(QLatin1Char('\n'));
}

QString WordProtocolText(const QList<ProtocolRow>& rows) {
    QString text;
    // Two rows a,b,c and d,e,f give "a\tb\tc\td\te\tf\t": every cell, the last included, is
    // followed by a TAB.
    for (const ProtocolRow& row : rows) {
        for (const QString& cell : row) {
            text += cell;
            text += u'\t';
        }
    }
    return OfficeText(text);
}
