#pragma once

#include "app/fdlgyesno.h"
#include "platform/base/listeners.h"
#include "protocol/protocoljournal.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ProtocolPanel;

// Keeps the protocol safe beyond the program's life: every change goes to
// this session's journal, the unsaved rows of a session that ended without
// closing its journal (crash, kill, power cut) are offered back at the next
// start, and unsaved rows are never thrown away without a question.
class ProtocolJournalKeeper {
  public:
    using AskFn = std::function<bool(const QString& question, YesNoDefault defaultButton)>;
    using ErrorFn = std::function<void(const QString& text)>;

    // folder: where the journals live; empty for none (tests of the window).
    ProtocolJournalKeeper(QString folder, ProtocolPanel& panel, AskFn ask, ErrorFn showError);
    ~ProtocolJournalKeeper();
    ProtocolJournalKeeper(const ProtocolJournalKeeper&) = delete;
    ProtocolJournalKeeper& operator=(const ProtocolJournalKeeper&) = delete;

    // Once the window shows: a journal that could not be created is
    // reported, and earlier sessions' unsaved rows are offered.
    void AfterShow();

    // Before the protocol's unsaved rows would be thrown away by closing:
    // true when there are none or the operator answers "Ja".
    bool ConfirmClose();

    // Orderly end: a journal without unsaved rows is removed; one with
    // them (the operator chose to close anyway) is kept aside, not offered.
    void Finish();

    // Rows of earlier sessions went back into the protocol (in front of
    // what was there), each session's open run closed; told once what was
    // kept beside that session's journal is back too.
    std::function<void(ProtocolJournalKeeper& sender, const std::vector<ProtocolRow>& rows)>
        OnRestored;

    // A write of the journal failed while the program runs (disk full, ...):
    // told here instead of through showError, which may be a box.
    std::function<void(const QString& text)> OnWriteFailed;

    // Data kept beside each session's journal (the result list's event
    // data), named after the journal's path: whether an earlier session's
    // hold unsaved changes, bringing them back with that session's rows, and
    // what became of that journal (removed, or kept aside).
    struct BesideJournal {
        std::function<bool(const QString& journalPath)> unsaved;
        std::function<void(const QString& journalPath)> restore;
        std::function<void(const QString& journalPath, bool removed)> done;
    };
    BesideJournal Beside;
    // More data kept beside the journal the same way (the start list); told
    // after Beside, in the order added.
    void AddBeside(BesideJournal beside);

    ProtocolJournal* Journal() { return journal_.get(); }
    const QString& Folder() const { return folder_; }

  private:
    void OfferEarlierSessions();

    QString folder_;
    ProtocolPanel& panel_;
    AskFn ask_;
    ErrorFn showError_;
    std::unique_ptr<ProtocolJournal> journal_;
    std::vector<BesideJournal> moreBeside_;
    platform::Subscription recording_;  // ends before the journal goes
    QString openError_;
    bool finished_ = false;
};
