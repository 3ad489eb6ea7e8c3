/*
 * Opens this session's journal in the given folder and records each protocol change into it
 * through a subscription. An empty folder or a failed open leaves no journal, and the open error
 * is reported only by AfterShow. AfterShow offers back the rows of earlier journals found in the
 * folder. ConfirmClose asks before unsaved rows are dropped. Finish ends the recording before
 * closing the journal.
 */
#include "app/journalkeeper.h"

#include "protocol/protocolpanel.h"
#include "protocol/restoredrows.h"

namespace {

const QString kRecover =
    QStringLiteral("Das Protokoll der letzten Sitzung wurde nicht gespeichert. Wiederherstellen?");
const QString kCloseUnsaved =
    QStringLiteral("Das Protokoll ist nicht gespeichert. Trotzdem beenden?");

}  // namespace

ProtocolJournalKeeper::ProtocolJournalKeeper(QString folder, ProtocolPanel& panel, AskFn ask,
                                             ErrorFn showError)
    : folder_(std::move(folder)),
      panel_(panel),
      ask_(std::move(ask)),
      showError_(std::move(showError)) {
    // Set even without a folder. With no ask function, the panel's questions count as "No".
    panel_.OnAskDefaultNo = [this](ProtocolPanel&, const QString& question) {
        return ask_ && ask_(question, YesNoDefault::No);
    };
    if (folder_.isEmpty()) {
        return;
    }
    journal_ = ProtocolJournal::Open(folder_, &openError_);
    if (!journal_) {
        return;
    }
    journal_->OnWriteFailed = [this](ProtocolJournal&, const QString& reason) {
        const QString text = QStringLiteral(
                                 "Die Sicherung des Protokolls kann nicht geschrieben werden. %1\n"
                                 "Bitte das Protokoll speichern, damit bei einem Absturz keine "
                                 "Zeiten verloren gehen.")
                                 .arg(reason);
        if (OnWriteFailed)
            OnWriteFailed(text);
        else if (showError_)
            showError_(text);
    };
    recording_ = panel_.SubscribeProtocolChange(
        [this](ProtocolPanel&, const ProtocolChange& change) { journal_->Record(change); });
}

// Clears the panel's hook, which captures this keeper, so the panel never calls into it once the
// keeper is gone.
ProtocolJournalKeeper::~ProtocolJournalKeeper() {
    panel_.OnAskDefaultNo = nullptr;
}

void ProtocolJournalKeeper::AfterShow() {
    // A save killed half-way left its temporary file beside its target.
    panel_.RemoveInterruptedSaves();
    if (folder_.isEmpty()) {
        return;
    }
    if (!journal_) {
        if (showError_)
            showError_(QStringLiteral("Die Sicherung des Protokolls kann nicht angelegt werden.\n"
                                      "%1\nBei einem Absturz gehen nicht gespeicherte Zeiten "
                                      "verloren.")
                           .arg(openError_));
    }
    OfferEarlierSessions();
}

void ProtocolJournalKeeper::OfferEarlierSessions() {
    // Newest first; each restored session goes in front of the rows already
    // there, so several come back in the order they were taken.
    for (OrphanJournal& orphan : OrphanJournal::Find(folder_)) {
        const JournalReplay& replay = orphan.Replay();
        const QString path = orphan.FilePath();
        const auto finish = [&](bool remove) {
            // finish(true) removes the old journal, and finish(false) keeps it aside and reports
            // removed as false. Each beside-data holder then learns the outcome, Beside first.
            const bool removed = remove ? orphan.Remove() : (orphan.KeepAside(), false);
            if (Beside.done)
                Beside.done(path, removed);
            for (const BesideJournal& more : moreBeside_) {
                if (more.done)
                    more.done(path, removed);
            }
        };
        if (!replay.valid) {
            finish(false);  // not ours to judge: nothing is destroyed
            continue;
        }
        // A start list alone is no reason to ask: without rows nothing was timed.
        const bool besideUnsaved = Beside.unsaved && Beside.unsaved(path);
        // A journal is asked about only when it has unsaved rows, or when its beside data is
        // unsaved and its store is not blank. Otherwise it is removed.
        if (!replay.HasUnsavedRows() && !(besideUnsaved && !replay.store.IsBlank())) {
            finish(true);  // its rows are in the file they were saved to
            continue;
        }
        // Without an ask function, or with "Nein", the journal is kept aside and nothing is
        // restored.
        if (!ask_ || !ask_(kRecover, YesNoDefault::Yes)) {
            finish(false);
            continue;
        }
        const auto& replayed = replay.store.Rows();
        // Every replayed row but the first is restored.
        std::vector<ProtocolRow> rows(replayed.begin() + 1, replayed.end());
        CloseOpenRun(rows);
        panel_.RestoreRows(rows);
        if (Beside.restore)
            Beside.restore(path);
        for (const BesideJournal& more : moreBeside_) {
            if (more.restore)
                more.restore(path);
        }
        if (OnRestored)
            OnRestored(*this, rows);
        // The old journal goes only once the rows are safe in the new one.
        finish(journal_ && journal_->Flush());
    }
}

void ProtocolJournalKeeper::AddBeside(BesideJournal beside) {
    moreBeside_.push_back(std::move(beside));
}

bool ProtocolJournalKeeper::ConfirmClose() {
    if (!panel_.HasUnsavedChanges()) {
        return true;
    }
    return ask_ && ask_(kCloseUnsaved, YesNoDefault::No);
}

void ProtocolJournalKeeper::Finish() {
    // Runs at most once, and not at all without a journal.
    if (finished_ || !journal_) {
        return;
    }
    finished_ = true;
    // Recording stops before the close, so no change reaches a closed journal.
    recording_.Reset();
    journal_->Close(panel_.HasUnsavedRows());
}
