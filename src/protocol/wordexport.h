#pragma once

#include "platform/base/localclock.h"
#include "platform/office/automation.h"
#include "protocol/exportprogress.h"
#include "protocol/protocolrow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// show mode: the word processor stays open, maximised, with the document;
// save mode: it works minimised and is closed at the end.
enum class WordMode { Show = 0, Save = 1 };

// The word-processor export ("Word.Basic"): the protocol as a table of three
// columns in a copy of the template document, saved under a new name. Saving
// (save mode) without a template starts from an empty new document instead,
// so the operator still gets the file asked for.
class TWordExport {
  public:
    TWordExport(platform::IAutomation& automation, const platform::ILocalClock& clock);

    // Runs the export. Any failing call skips the rest and reports through
    // OnFailed; the hourglass is on meanwhile. True when every call succeeded.
    // progress hears of each call and may cancel between two calls.
    bool ExportToWord(WordMode mode, const QString& fileName, const QList<ProtocolRow>& rows,
                      const ExportProgress& progress = {});

    // The toolbar's export: show mode, named by the current time.
    bool sbWordClick(const QList<ProtocolRow>& rows);

    // "yyyy-mm-dd-hh-mm.doc" without a folder: the word processor picks it.
    QString WordFileName() const;

    // The template document (the program file's path with ".doc").
    QString TemplateDocPath;

    // Hourglass cursor on (true) and back to normal (false).
    std::function<void(TWordExport& sender, bool busy)> OnHourglass;
    // A failed export and its error; the window disables sbWord until its
    // commands are next updated.
    std::function<void(TWordExport& sender, const platform::EAutomationError& error)> OnFailed;

  private:
    platform::IAutomation& automation_;
    const platform::ILocalClock& clock_;
};

// The first of paths that exists, else the first of them (the place a
// template is missed at); empty without paths.
QString FindTemplateDoc(const QStringList& paths);

// The hint of the disabled "Datei in MS Word" when no template was found at
// paths: where the template is looked for.
QString NoTemplateHint(const QStringList& paths);

// The text handed to the word processor: every cell of every row, header
// first, each followed by one TAB; rows are not separated otherwise. Unpaired
// surrogates are replaced (OfficeText).
QString WordProtocolText(const QList<ProtocolRow>& rows);
