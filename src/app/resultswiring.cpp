#include "app/resultswiring.h"

#include "app/formmain.h"
#include "app/idlewriter.h"
#include "app/journalkeeper.h"
#include "app/windowbounds.h"
#include "app/windowcommands.h"
#include "protocol/protocoljournal.h"
#include "protocol/protocolpanel.h"
#include "results/runs.h"
#include "startlist/participantentry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QToolButton>

#include "app/resultsbutton.xpm"

namespace {

// Beside the start-list button, clear of the run buttons' diagonal.
constexpr QRect kButtonRect{252, 71, 32, 30};

}  // namespace

ResultsWiring::ResultsWiring(TFormMain& window, const AppServices& services,
                             ProtocolJournalKeeper& keeper)
    : main_(window),
      panel_(*window.PanelProtokoll),
      modal_(*services.modal),
      clock_(*services.clock),
      journalFolder_(keeper.Folder()) {
    QString path;
    if (ProtocolJournal* journal = keeper.Journal()) {
        path = results::EventFilePathBesideJournal(journal->FilePath());
    }
    events_ = results::EventStore::Open(path, &openError_);
    if (!events_) {
        events_ = results::EventStore::Open(QString());  // in memory: the program still works
    }
    events_->OnWriteFailed = [this](results::EventStore&, const QString& reason) {
        main_.Notify(QStringLiteral("eventfile"),
                     reason + QStringLiteral("\nBitte das Protokoll speichern, damit die "
                                             "Eingaben der Wertung nicht verloren gehen."));
    };

    services_.emplace(results::ResultsServices{
        *services.modal, *services.clock,
        PrinterSource([this]() -> QPrinter& { return main_.Printer(); }), *services.automation,
        services.documentsFolder, main_.ApplicationTitle()});

    button_ =
        AddWindowButton(*main_.PanelButtons, QStringLiteral("bWertung"), kButtonRect,
                        resultsbutton_xpm, QStringLiteral("Wertung (F7)"), [this] { Open(); });
    action_ = AddWindowKey(main_, QStringLiteral("Wertung"), QStringLiteral("mWertung"),
                           QKeySequence(kFunctionKey), [this] { Open(); });

    protocolChanged_ =
        panel_.SubscribeProtocolChange([this](ProtocolPanel&, const ProtocolChange&) {
            if (window_)
                window_->ProtocolChanged();
        });
    panel_.OnSavedFile = [this](ProtocolPanel&, const QString& file) { Saved(file); };
    panel_.OnLoadedFile = [this](ProtocolPanel&, const QString& file) { Loaded(file); };
    // Like the protocol's rows: entries beside an empty protocol are not
    // asked about.
    panel_.OnUnsavedBeside = [this](const ProtocolPanel& sender) {
        return events_->Unsaved() && !sender.Store().IsBlank();
    };
    auto saveWord = panel_.OnSaveWord;
    panel_.OnSaveWord = [this, saveWord](ProtocolPanel& sender, const QString& file) {
        if (saveWord)
            saveWord(sender, file);
        if (!sender.HasUnsavedRows())
            Saved(file);
    };

    main_.Participant->OnStartListLoaded = [this](ParticipantEntry&, const StartListTable& table) {
        QMap<int, results::ParticipantInfo> changed;
        for (const StartListParticipant& p : table.participants) {
            if (!p.number) {
                continue;
            }
            results::ParticipantInfo info = events_->Data().participants.value(*p.number);
            info.name = p.name;
            if (table.hasHeader) {
                info.className = p.className;
                info.car = p.car;
                info.club = p.club;
            }
            changed.insert(*p.number, info);
        }
        if (!changed.isEmpty()) {
            events_->SetParticipants(changed);
        }
    };

    keeper.Beside.unsaved = [](const QString& journalPath) {
        return results::EventFileUnsaved(results::EventFilePathBesideJournal(journalPath));
    };
    keeper.Beside.restore = [this](const QString& journalPath) {
        const QString file = results::EventFilePathBesideJournal(journalPath);
        if (!QFile::exists(file)) {
            return;
        }
        QString error;
        if (const auto data = results::ReadEventFile(file, &error)) {
            events_->MergeFrom(*data);
        } else {
            unreadRestore_ = {file, error};  // reported once it is kept aside
        }
    };
    keeper.Beside.done = [this](const QString& journalPath, bool removed) {
        const QString file = results::EventFilePathBesideJournal(journalPath);
        const bool restoreFailed = unreadRestore_.first == file;
        const QString restoreError = unreadRestore_.second;
        unreadRestore_ = {};
        if (!QFile::exists(file)) {
            results::RemoveEventFile(file);  // a journal left without its file
            return;
        }
        // Only data that read back are removed with their journal; what
        // could not be read goes aside with it, for another try or a look.
        QString error = restoreError;
        const bool readable = !restoreFailed && results::ReadEventFile(file, &error);
        if (removed && readable) {
            results::RemoveEventFile(file);
            return;
        }
        if (!removed && QFile::exists(journalPath)) {
            return;  // its journal could not be moved: both stay together
        }
        const QString kept = results::KeptEventFilePath(file);
        const bool moved = results::MoveEventFile(file, kept);
        if (!readable && (removed || restoreFailed)) {
            main_.ShowErrorBox(
                QStringLiteral("Die Wertungsdaten der letzten Sitzung können nicht gelesen "
                               "werden:\n%1\n%2\n%3")
                    .arg(QDir::toNativeSeparators(moved ? kept : file), error,
                         moved ? QStringLiteral("Die Datei wird unter diesem Namen aufbewahrt.")
                               : QStringLiteral("Die Datei bleibt unverändert liegen.")));
        }
    };
}

ResultsWiring::~ResultsWiring() {
    protocolChanged_.Reset();
    panel_.OnSavedFile = nullptr;
    panel_.OnLoadedFile = nullptr;
    panel_.OnUnsavedBeside = nullptr;
    main_.Participant->OnStartListLoaded = nullptr;
    delete window_;  // before the event store it shows
    for (const QPointer<QWidget>& controls : pendingControls_) {
        delete controls.data();  // never taken into a window
    }
}

results::ResultsWindow& ResultsWiring::Window() {
    if (!window_) {
        MakeWindow();
    }
    return *window_;
}

// Made when first needed, not at start: the window with its tables and
// settings costs a noticeable part of the main window's start-up.
void ResultsWiring::MakeWindow() {
    window_ = new results::ResultsWindow(*services_, panel_.Store(), *events_, &main_);
    WatchPlace(*window_, [this] {
        if (OnPlaceChanged)
            OnPlaceChanged();
    });
    window_->OnRewriteRuns = [this](results::ResultsWindow&,
                                    const std::vector<results::ParticipantRowEdit>& edits) {
        std::vector<std::pair<int, ProtocolRow>> rows;
        for (const results::ParticipantRowEdit& edit : edits) {
            if (edit.row < 1 || edit.row >= panel_.RowCount()) {
                return false;
            }
            ProtocolRow row = panel_.Store().Row(edit.row);
            row[1] = QString::number(edit.driver.startNumber);
            row[2] = edit.driver.name;
            rows.emplace_back(edit.row, std::move(row));
        }
        return panel_.RewriteRows(rows);
    };
    const TSettings& s = main_.Settings;
    if (s.WertungWidth > 0 && s.WertungHeight > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
        const QRect bounds = FitWindowBounds(s.WertungLeft, s.WertungTop, s.WertungWidth,
                                             s.WertungHeight, available, window_->minimumSize());
        window_->resize(bounds.size());
        window_->move(bounds.topLeft());
    }
    // The run commands' function keys work in the results window too, so
    // timing never waits for the operator to switch windows. Letters never:
    // they are typed into names and classes there.
    const std::pair<QKeySequence, QAction*> forwarded[] = {
        {QKeySequence(Qt::Key_F5), main_.mStart},
        {QKeySequence(Qt::Key_F4), main_.mLap},
        {QKeySequence(Qt::Key_F9), main_.mStop},
        {QKeySequence(Qt::ALT | Qt::Key_0), main_.mReset},
        {QKeySequence(Qt::Key_F12), main_.mBarrierLock},
    };
    for (const auto& [key, action] : forwarded) {
        QPointer<QAction> target = action;
        window_->AddForwardedShortcut(key, [target] {
            if (target && target->isEnabled()) {
                target->trigger();
            }
        });
    }

    for (const QPointer<QWidget>& controls : pendingControls_) {
        if (controls) {
            window_->AddOutputControls(controls);
        }
    }
    pendingControls_.clear();
}

void ResultsWiring::AddOutputControls(QWidget* controls) {
    if (window_) {
        window_->AddOutputControls(controls);
    } else {
        pendingControls_.emplace_back(controls);
    }
}

void ResultsWiring::AfterShow() {
    // What killed writes left: rollback journals beside the working files
    // (rolled back, or removed when their file is gone) and the private
    // folders of saves beside a protocol.
    if (!journalFolder_.isEmpty()) {
        results::SettleEventJournals(journalFolder_);
    }
    results::RemoveInterruptedEventSaves(QDir::tempPath());
    if (!openError_.isEmpty()) {
        main_.ShowErrorBox(
            QStringLiteral("Die Sicherung der Wertungsdaten kann nicht angelegt werden.\n%1\n"
                           "Bei einem Absturz gehen nicht gespeicherte Eingaben der Wertung "
                           "verloren.")
                .arg(openError_));
        openError_.clear();
    }
}

void ResultsWiring::Open() {
    Window().Open();
}

QString ResultsWiring::ProtocolMark() const {
    const ProtocolStore& protocol = panel_.Store();
    return results::ProtocolMarkOf(results::ExtractRuns(
        protocol.RowCount(),
        [&protocol](int col, int row) { return protocol.CellView(col, row); }));
}

void ResultsWiring::Tell(const QString& text) {
    QMessageBox box(QMessageBox::Warning, main_.ApplicationTitle(), text, QMessageBox::Ok, &main_);
    modal_.Exec(box);
}

void ResultsWiring::Saved(const QString& protocolFile) {
    const QString file = results::EventFilePathFor(protocolFile);
    // A protocol without any result entries gets no file beside it; one
    // that is there already is brought up to date.
    if (events_->Data() == results::EventData{} && !QFile::exists(file)) {
        events_->MarkSaved();
        return;
    }
    // Another program that has this event open would lose what it saves
    // there, or drop what is saved here.
    if (lock_.Take(file) == results::EventFileLock::Outcome::HeldElsewhere &&
        !main_.AskYesNo(
            QStringLiteral("Die Wertungsdaten %1 sind in einem anderen Programm geöffnet. "
                           "Überschreiben, was dort eingetragen wurde?")
                .arg(QDir::toNativeSeparators(file)),
            YesNoDefault::No)) {
        return;  // stays unsaved, so closing still asks
    }
    // A file that cannot be read (a newer version, damaged, something else)
    // is never written over, nor one whose data the operator declined at
    // the load: it goes aside under a dated name first.
    QString kept;
    QString why;
    if (QFile::exists(file)) {
        if (!results::ReadEventFile(file, &why)) {
            kept = results::DatedEventFilePath(file, QStringLiteral("unlesbar"), clock_.Now());
            why = QStringLiteral("Sie konnte nicht gelesen werden (%1).").arg(why);
        } else if (file == declined_) {
            kept =
                results::DatedEventFilePath(file, QStringLiteral("nicht übernommen"), clock_.Now());
            why = QStringLiteral("Ihre Daten wurden beim Laden nicht übernommen.");
        }
    }
    if (!kept.isEmpty() && !results::MoveEventFile(file, kept)) {
        main_.ShowErrorBox(QStringLiteral("Die Wertungsdaten werden nicht gespeichert: die "
                                          "vorhandene Datei\n%1\nkann nicht beiseitegelegt "
                                          "werden. %2")
                               .arg(QDir::toNativeSeparators(file), why));
        return;
    }
    declined_.clear();
    QString error;
    const bool written = results::WriteEventFile(file, events_->Data(), &error, ProtocolMark());
    if (!kept.isEmpty()) {
        Tell(QStringLiteral("Die vorhandene Datei %1 wurde nicht überschrieben, sondern "
                            "aufbewahrt als\n%2\n%3")
                 .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(kept), why));
    }
    if (!written) {
        main_.ShowErrorBox(QStringLiteral("Die Wertungsdaten können nicht neben dem Protokoll "
                                          "gespeichert werden:\n%1\n%2")
                               .arg(QDir::toNativeSeparators(file), error));
        return;
    }
    events_->MarkSaved();
}

void ResultsWiring::Loaded(const QString& protocolFile) {
    const QString file = results::EventFilePathFor(protocolFile);
    declined_.clear();
    if (lock_.Take(file) == results::EventFileLock::Outcome::HeldElsewhere) {
        Tell(QStringLiteral("Die Wertungsdaten %1 sind in einem anderen Programm geöffnet.\n"
                            "Beide speichern in dieselbe Datei; hier wird vor dem Überschreiben "
                            "gefragt.")
                 .arg(QDir::toNativeSeparators(file)));
    }
    if (!QFile::exists(file)) {
        return;  // an older protocol: results from its rows and today's entries
    }
    QString error;
    QString mark;
    const auto data = results::ReadEventFile(file, &error, &mark);
    if (!data) {
        main_.ShowErrorBox(QStringLiteral("Die Wertungsdaten zum Protokoll können nicht gelesen "
                                          "werden:\n%1\n%2")
                               .arg(QDir::toNativeSeparators(file), error));
        return;
    }
    // A file saved with other runs belongs to another event or another
    // state of this one; nothing of it is applied without a yes. Older
    // files record no mark and are taken as before.
    if (!mark.isEmpty() && mark != ProtocolMark() &&
        !main_.AskYesNo(QStringLiteral("Die Wertungsdaten %1 wurden mit anderen Läufen "
                                       "gespeichert, als dieses Protokoll enthält (eine andere "
                                       "Veranstaltung oder ein anderer Stand). Trotzdem "
                                       "übernehmen?")
                            .arg(QDir::toNativeSeparators(file)),
                        YesNoDefault::No)) {
        declined_ = file;  // kept aside, not written over, by the next save
        return;
    }
    declined_.clear();
    events_->ReplaceAll(*data);
    PlaceEntries();
}

void ResultsWiring::NoteWindowPlace() {
    if (window_ && window_->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        const QRect frame = window_->frameGeometry();
        main_.Settings.WertungLeft = frame.x();
        main_.Settings.WertungTop = frame.y();
        main_.Settings.WertungWidth = window_->width();
        main_.Settings.WertungHeight = window_->height();
    }
}

// Entries that name no run of the protocol (one of the files was edited
// outside) are found again by their start time where that is certain; the
// rest stay in the file, and the operator is told which.
void ResultsWiring::PlaceEntries() {
    const ProtocolStore& store = panel_.Store();
    const auto runs = results::ExtractRuns(
        store.RowCount(), [&store](int col, int row) { return store.CellView(col, row); });
    const results::EntryPlacement placement = results::PlaceEntries(runs, events_->Data().runs);
    if (placement.Clean()) {
        return;
    }
    events_->MoveRunEntries(placement.placed);
    main_.ShowErrorBox(results::PlacementNotice(placement));
}

void ResultsWiring::Finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    NoteWindowPlace();
    const QString file = events_->FilePath();
    const bool keep = events_->Unsaved();
    events_->Finish();
    if (keep && !file.isEmpty() && QFile::exists(file)) {
        results::MoveEventFile(file, results::KeptEventFilePath(file));  // neither offered nor lost
    }
    lock_.Release();
}
