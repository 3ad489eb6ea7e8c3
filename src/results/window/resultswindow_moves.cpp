// Runs booked on another driver, and Ctrl+Z for it.
#include "results/window/resultswindow.h"

#include "protocol/protocolstore.h"
#include "results/changelog.h"
#include "results/window/runsmodel.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace results {

namespace {

// PushUndo drops the oldest step once the stack grows past this.
constexpr std::size_t kUndoDepth = 100;

// One-line description of a run for the swap dialog; a run without a stop text shows "ohne Zeit".
QString RunCaption(const ProtocolRun& run) {
    return QStringLiteral("Nr. %1 %2 · Lauf %3 · Start %4 · %5")
        .arg(QString::number(run.startNumber), run.name, QString::number(run.lap), run.startText,
             run.stopText.isEmpty() ? QStringLiteral("ohne Zeit") : run.stopText);
}

}  // namespace

// Builds the swap and undo buttons and the Ctrl+Z action. UpdateUndo is called last because it
// needs bUndo, so the button starts disabled while undo_ is empty.
QWidget* ResultsWindow::BuildRuns() {
    auto* page = new QWidget(Tabs);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    bSwapRun = new QPushButton(QStringLiteral("Fahrer tauschen …"), page);
    bSwapRun->setObjectName(QStringLiteral("bSwapRun"));
    bSwapRun->setToolTip(
        QStringLiteral("Der gewählte Lauf und ein anderer tauschen Startnummer und Name"));
    connect(bSwapRun, &QPushButton::clicked, this, [this] { SwapRunClick(); });
    bUndo = new QPushButton(QStringLiteral("Rückgängig"), page);
    bUndo->setObjectName(QStringLiteral("bResultsUndo"));
    bUndo->setToolTip(
        QStringLiteral("Die letzte Eingabe oder Korrektur der Wertung zurücknehmen (Strg+Z)"));
    connect(bUndo, &QPushButton::clicked, this, [this] { UndoClick(); });
    buttons->addWidget(bSwapRun);
    buttons->addWidget(bUndo);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // In the whole window; an open cell editor keeps Ctrl+Z for its text.
    auto* undo = new QAction(QStringLiteral("Rückgängig"), this);
    undo->setObjectName(QStringLiteral("mResultsUndo"));
    undo->setShortcut(QKeySequence::Undo);
    // The key works anywhere in this window, not just while the runs table has focus.
    undo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, this, [this] { UndoClick(); });
    addAction(undo);
    UpdateUndo();
    return page;
}

// Reads the runs fresh from the protocol on each call, so keys and first rows match the protocol
// as it is now.
std::vector<ProtocolRun> ResultsWindow::CurrentRuns() const {
    return ExtractRuns(protocol_.RowCount(),
                       [this](int col, int row) { return protocol_.CellView(col, row); });
}

// bUndo stays null until BuildRuns has run, so a call before that changes nothing.
void ResultsWindow::UpdateUndo() {
    if (bUndo) {
        bUndo->setEnabled(!undo_.empty());
    }
}

// Books run key on a typed driver. An empty name is filled from the number by NameForNumber, which
// also gets the run's current name. A name matching exactly one participant, ignoring case, takes
// that participant's number and stored spelling: typing "meier" with participant 7 "Meier" books
// Nr. 7 Meier. With no match or two matches, the typed number and name stay as given.
void ResultsWindow::DriverTyped(const QString& key, int startNumber, const QString& name) {
    const auto runs = CurrentRuns();
    const ProtocolRun* run = FindRun(runs, key);
    if (!run) {
        return;  // gone meanwhile; the list shows what is there
    }
    RunDriver driver{startNumber, name};
    if (name.isEmpty()) {
        driver.name = NameForNumber(startNumber, events_.Data(), runs, run->name);
    } else {
        // A name the event knows under one start number takes that number.
        int found = 0;
        int matches = 0;
        for (auto it = events_.Data().participants.cbegin();
             it != events_.Data().participants.cend(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                found = it.key();
                ++matches;
            }
        }
        if (matches == 1) {
            driver = {found, events_.Data().participants.value(found).name};
        }
    }
    MoveRuns({{key, driver}});
}

// Called directly, the move is logged as is and becomes an undo step.
bool ResultsWindow::MoveRuns(const std::vector<std::pair<QString, RunDriver>>& moves) {
    return Rebook(moves, false);
}

// Every key is checked against one snapshot taken before any change, and a missing run stops the
// whole batch before anything is written. Runs already on their target driver are skipped; if that
// leaves nothing, the result is true with no log and no undo step. With undoing set, log entries
// get the "Rückgängig: " prefix and no new step is pushed.
bool ResultsWindow::Rebook(const std::vector<std::pair<QString, RunDriver>>& moves, bool undoing) {
    const auto before = CurrentRuns();
    std::vector<ParticipantRowEdit> edits;
    std::vector<std::pair<QString, RunDriver>> back;
    QList<ChangeRecord> log;
    const QDateTime now = services_.clock.Now();
    for (const auto& [key, driver] : moves) {
        const ProtocolRun* run = FindRun(before, key);
        if (!run) {
            ShowError(
                QStringLiteral("Der Lauf steht nicht mehr so im Protokoll; er wird nicht "
                               "umgebucht."));
            return false;
        }
        if (run->startNumber == driver.startNumber && run->name == driver.name) {
            continue;
        }
        // The edit addresses the run's first protocol row; back keeps the old driver so Ctrl+Z can
        // book the run back.
        edits.push_back({run->firstRow, driver});
        back.emplace_back(key, RunDriver{run->startNumber, run->name});
        log.append(
            {now,
             QStringLiteral("Lauf umgebucht · Lauf %1, Start %2")
                 .arg(QString::number(run->lap), run->startText),
             QStringLiteral("Nr. %1 %2").arg(QString::number(run->startNumber), run->name),
             QStringLiteral("Nr. %1 %2").arg(QString::number(driver.startNumber), driver.name)});
    }
    if (edits.empty()) {
        return true;
    }
    // With no handler set, this counts as a failure. Nothing has been logged or pushed yet, so a
    // failure here leaves the event data as it was.
    if (!OnRewriteRuns || !OnRewriteRuns(*this, edits)) {
        ShowError(
            QStringLiteral("Das Protokoll kann nicht geändert werden; der Lauf wird nicht "
                           "umgebucht."));
        return false;
    }
    // Penalties and status follow the runs to their new identities, and so
    // do the steps that Ctrl+Z still holds.
    const auto moved = IdentitiesAfterRewrite(before, CurrentRuns());
    // Steps already on the stack still name runs by their old keys, so they are remapped to let a
    // later Ctrl+Z find them. Participant and driver steps use numbers and need no change.
    for (auto& step : undo_) {
        for (auto& [key, driver] : step.moves) {
            key = moved.value(key, key);
        }
        if (step.run) {
            step.run->first = moved.value(step.run->first, step.run->first);
        }
    }
    // The new step must also name the runs by their keys after the rewrite. Example: a run with
    // key A moved from Nr. 3 to Nr. 5 gets key A2, and back then holds (A2, Nr. 3).
    for (auto& [key, driver] : back) {
        key = moved.value(key, key);
    }
    LogChanges(log, undoing);
    // Penalties and status entered under the old keys move to the new ones.
    events_.MoveRunEntries(moved);
    if (!undoing) {
        PushUndo({std::move(back), {}, {}, {}});
    }
    ProtocolChanged();
    return true;
}

// The 101st push erases the first step, so the stack keeps the last 100.
void ResultsWindow::PushUndo(UndoStep step) {
    undo_.push_back(std::move(step));
    if (undo_.size() > kUndoDepth) {
        undo_.erase(undo_.begin());
    }
    UpdateUndo();
}

// The step is popped before it is applied, so the methods it calls with undoing set cannot push it
// again. If the rebooking fails, the step is still gone. The participant table is refilled because
// its cells show the restored details.
void ResultsWindow::UndoClick() {
    if (undo_.empty()) {
        return;
    }
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    UpdateUndo();
    if (!step.moves.empty()) {
        Rebook(step.moves, true);
    }
    if (step.run) {
        EntryEdited(step.run->first, step.run->second, true);
    }
    if (step.participant) {
        ParticipantChanged(step.participant->first, step.participant->second, true);
    }
    if (step.driver) {
        DriverChanged(step.driver->first, step.driver->second, true);
    }
    if (step.participant || step.driver) {
        FillParticipants();
    }
}

// Falls back to the raw key when the run is no longer in the protocol.
QString ResultsWindow::RunLogNameOf(const QString& key) const {
    const auto runs = CurrentRuns();
    const ProtocolRun* run = FindRun(runs, key);
    return run ? RunLogName(*run) : key;
}

void ResultsWindow::LogChanges(const QList<ChangeRecord>& records, bool undoing) {
    // Each record is taken as a copy so the prefix can be added without touching the caller's
    // list.
    for (ChangeRecord r : records) {
        if (undoing) {
            r.what = QStringLiteral("Rückgängig: ") + r.what;
        }
        events_.Log(std::move(r));
    }
}

// A key without an entry reads as a default RunEntry. An unchanged entry is neither logged nor
// pushed; otherwise the old entry is kept for Ctrl+Z before the store is written.
void ResultsWindow::EntryEdited(const QString& key, const RunEntry& entry, bool undoing) {
    const RunEntry before = events_.Data().runs.value(key);
    if (before == entry) {
        return;
    }
    LogChanges(RunEntryChanges(RunLogNameOf(key), before, entry, services_.clock.Now()), undoing);
    if (!undoing) {
        PushUndo({{}, std::pair{key, before}, {}, {}});
    }
    events_.SetRunEntry(key, entry);
}

void ResultsWindow::ParticipantChanged(int number, const ParticipantInfo& info, bool undoing) {
    const ParticipantInfo before = events_.Data().participants.value(number);
    // The contains check lets a new participant whose details equal the defaults still be stored
    // and logged; only an existing, identical entry is skipped.
    if (before == info && events_.Data().participants.contains(number)) {
        return;
    }
    LogChanges(ParticipantChanges(number, before, info, services_.clock.Now()), undoing);
    if (!undoing) {
        PushUndo({{}, {}, std::pair{number, before}, {}});
    }
    events_.SetParticipant(number, info);
}

// Unlike ParticipantChanged, this has no contains check, so setting default details for an unknown
// number does nothing.
void ResultsWindow::DriverChanged(int number, const DriverEntry& driver, bool undoing) {
    const DriverEntry before = events_.Data().drivers.value(number);
    if (before == driver) {
        return;
    }
    LogChanges(DriverChanges(number, before, driver, services_.clock.Now()), undoing);
    if (!undoing) {
        PushUndo({{}, {}, {}, std::pair{number, before}});
    }
    events_.SetDriver(number, driver);
}

// Runs already on the same number and name are left out as candidates, since swapping with them
// would change nothing. Both moves go to MoveRuns together, so they make one protocol rewrite and
// one undo step.
void ResultsWindow::SwapRunClick() {
    const QString key = runsModel_->KeyAt(RunTable->currentIndex().row());
    const auto runs = CurrentRuns();
    const ProtocolRun* run = FindRun(runs, key);
    if (!run) {
        ShowError(QStringLiteral("Bitte zuerst in der Liste der Läufe einen Lauf wählen."));
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SwapRunDialog"));
    dialog.setWindowTitle(QStringLiteral("Fahrer tauschen"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(RunCaption(*run), &dialog));
    auto* others = new QComboBox(&dialog);
    others->setObjectName(QStringLiteral("cbSwapWith"));
    for (const ProtocolRun& other : runs) {
        if (other.key != key &&
            (other.startNumber != run->startNumber || other.name != run->name)) {
            others->addItem(RunCaption(other), other.key);
        }
    }
    auto* label = new QLabel(QStringLiteral("tauscht Nr. und Name &mit:"), &dialog);
    label->setBuddy(others);
    layout->addWidget(label);
    layout->addWidget(others);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tauschen"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog is a local object, so returning here discards it unshown.
    if (others->count() == 0) {
        ShowError(QStringLiteral("Kein anderer Lauf eines anderen Fahrers im Protokoll."));
        return;
    }
    if (services_.modal.Exec(dialog) != QDialog::Accepted) {
        return;
    }
    // runs is the snapshot from before the dialog; Rebook checks both keys again against the
    // protocol as it is then and books nothing if either run has changed.
    const ProtocolRun* other = FindRun(runs, others->currentData().toString());
    if (!other) {
        return;
    }
    MoveRuns({{run->key, {other->startNumber, other->name}},
              {other->key, {run->startNumber, run->name}}});
}

}  // namespace results
