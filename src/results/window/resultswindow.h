#pragma once

#include "platform/base/localclock.h"
#include "platform/desktop/modal.h"
#include "protocol/protocolpanel.h"
#include "results/eventstore.h"
#include "results/runmove.h"
#include "results/scoring.h"

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTabWidget;
class QLabel;
class QTimer;
class ProtocolStore;

namespace platform {
class IAutomation;
}

namespace results {

class RankModel;
class RunsModel;

// What the results window works through; owned by the main window.
struct ResultsServices {
    platform::IModalRunner& modal;
    const platform::ILocalClock& clock;
    PrinterSource printer;
    platform::IAutomation& automation;
    QString documentsFolder;
    QString appTitle;
};

// "Wertung": the result list beside the main window. A window of its own,
// never modal, shown without taking the keyboard from the main window. It
// reads the protocol (the only source of times) and keeps what the operator
// enters in the event store.
class ResultsWindow final : public QWidget {
    Q_OBJECT
  public:
    ResultsWindow(ResultsServices services, const ProtocolStore& protocol, EventStore& events,
                  QWidget* parent = nullptr);
    ~ResultsWindow() override;

    // Shows the window (or brings it up) without activating it.
    void Open();

    // The protocol or the event data changed: the lists follow at once
    // (once control returns to the event loop, so a burst of changes
    // recomputes once and a STOP is not held up).
    void ProtocolChanged();
    // Recomputes now; what the tests and the deferred update call.
    void Recompute();

    const ResultList& Results() const { return results_; }

    // A key of the main window that works here too (the run commands'
    // function keys), so the operator never has to switch windows.
    void AddForwardedShortcut(const QKeySequence& key, std::function<void()> run);

    // Outputs, each with the event settings that made it.
    void PrintClick();
    void PreviewClick();
    void HtmlClick();
    void SaveTextClick();
    void SpreadsheetClick();
    bool WritePage(const QString& fileName, QString* error = nullptr);
    bool WriteText(const QString& fileName, QChar sep, QString* error = nullptr);
    // Further controls below the output buttons, such as those of the
    // audience display and the results page.
    void AddOutputControls(QWidget* controls);

    // Participants and classes.
    void AddParticipantClick();
    // The participant of the current row, when he has no run.
    void RemoveParticipantClick();
    void MergeClassesClick();
    void SplitClassClick();

    // Books runs on other drivers (start number and name): their rows in the
    // protocol are rewritten and what was entered for them goes with them.
    // One step for Ctrl+Z. False, with the reason shown, when a run is gone
    // or the protocol cannot be rewritten.
    bool MoveRuns(const std::vector<std::pair<QString, RunDriver>>& moves);
    // The current run and another one chosen in a dialog change drivers.
    void SwapRunClick();
    // Ctrl+Z: the last entry or correction made here goes back (a penalty,
    // a status, a participant's details, a moved run).
    void UndoClick();
    bool CanUndo() const { return !undo_.empty(); }

    // Rewrites the participant rows of runs in the protocol; the main window
    // does it, since the window only reads the protocol.
    std::function<bool(ResultsWindow& sender, const std::vector<ParticipantRowEdit>& edits)>
        OnRewriteRuns;

    // Controls, named as the window's own.
    QLineEdit* edEventName = nullptr;  // the event's title: name, date, place
    QDateEdit* deEventDate = nullptr;
    QLineEdit* edEventPlace = nullptr;
    QCheckBox* cbClassPerPage = nullptr;  // printed list: each class on a new page
    QComboBox* cbRule = nullptr;
    QSpinBox* seN = nullptr;
    QSpinBox* seM = nullptr;
    QSpinBox* seTraining = nullptr;
    QDoubleSpinBox* sePylon = nullptr;
    QDoubleSpinBox* seGate = nullptr;
    QTabWidget* Tabs = nullptr;
    QTableView* RunTable = nullptr;
    QPushButton* bSwapRun = nullptr;
    QPushButton* bUndo = nullptr;
    QTableWidget* ChangeLogTable = nullptr;  // "Änderungen": the change log

    // Prints the change log.
    void PrintLogClick();
    QTableWidget* ParticipantTable = nullptr;
    QComboBox* cbMergeFrom = nullptr;
    QComboBox* cbMergeInto = nullptr;
    QLabel* LabelSettings = nullptr;  // rule, penalty seconds, date
    QComboBox* cbList = nullptr;      // which ranked list: "Gesamt" or a class
    QTableView* RankTable = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildTitle(QWidget* parent, QBoxLayout* into);
    void ShowTitle();
    void TitleEdited();
    void BuildSettings(QWidget* parent, QBoxLayout* into);
    QWidget* BuildRuns();
    QWidget* BuildParticipants();
    void DriverTyped(const QString& key, int startNumber, const QString& name);
    bool Rebook(const std::vector<std::pair<QString, RunDriver>>& moves, bool undoing);
    void EntryEdited(const QString& key, const RunEntry& entry, bool undoing);
    void ParticipantChanged(int number, const ParticipantInfo& info, bool undoing);
    void DriverChanged(int number, const DriverEntry& driver, bool undoing);
    QString RunLogNameOf(const QString& key) const;
    void LogChanges(const QList<ChangeRecord>& records, bool undoing);
    QWidget* BuildChangeLog();
    void FillChangeLog();
    std::vector<ProtocolRun> CurrentRuns() const;
    void UpdateUndo();
    QWidget* BuildRanking(QWidget* parent);
    void ShowRanking();
    QWidget* BuildOutputs();
    void ShowSettings();
    void SettingsEdited();
    void FillParticipants();
    void ParticipantEdited(int row, int column);
    void FillClassChoices();
    void ShowError(const QString& text);
    QString AskSaveName(const QString& filter, const QString& suffix, QString* selectedFilter);

    ResultsServices services_;
    const ProtocolStore& protocol_;
    EventStore& events_;
    ResultList results_;
    RunsModel* runsModel_ = nullptr;
    RankModel* rankModel_ = nullptr;
    QStringList listTitles_;
    QTimer* update_ = nullptr;
    bool filling_ = false;  // controls being set from the data, not by the operator
    platform::Subscription eventsChanged_;
    // What Ctrl+Z puts back. Runs are found by the identities they have
    // now (kept up to date as later moves change them).
    struct UndoStep {
        std::vector<std::pair<QString, RunDriver>> moves;  // runs back on these drivers
        std::optional<std::pair<QString, RunEntry>> run;
        std::optional<std::pair<int, ParticipantInfo>> participant;
        std::optional<std::pair<int, DriverEntry>> driver;
    };
    void PushUndo(UndoStep step);
    std::vector<UndoStep> undo_;
};

}  // namespace results
