#pragma once

#include "platform/desktop/modal.h"
#include "startlist/startlistcolumns.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

class QComboBox;
class QEvent;
class QLabel;
class QPainter;
class QRect;
class QSpinBox;
class QStyledItemDelegate;
class QAbstractItemDelegate;
class QToolButton;
class QWidget;

// Keys of the run commands mStart, mLap, mStop and mReset; an empty
// sequence means no shortcut.
struct RunShortcutKeys {
    QKeySequence start;
    QKeySequence lap;
    QKeySequence stop;
    QKeySequence reset;
};

enum class RunShortcutMode {
    FunctionKeys,  // F5, F4, F9, Alt+0: until the name box is first entered
    None,          // while the name box has the focus, so typed letters reach it
    Letters,       // S, L, P, R without modifier, once the name box has been left
};

RunShortcutKeys RunShortcutsFor(RunShortcutMode mode);

enum class NameBoxStyle {
    FreeText,  // editable: the operator types a name
    List,      // drop-down list of the loaded start list, names drawn by editStartNDrawItem
};

// The participant controls of the command panel: the start number seStartN,
// the name box editStartN with its start list, and the start-list button bDB.
class ParticipantEntry final : public QObject {
    Q_OBJECT

  public:
    // Entry height of the name box's list, in pixels.
    static constexpr int kEntryHeight = 22;

    // Creates the controls and their captions inside panel (PanelButtons),
    // above the run buttons. modal shows the error box of a failed load.
    ParticipantEntry(QWidget& panel, platform::IModalRunner& modal);
    ~ParticipantEntry() override;

    ParticipantEntry(const ParticipantEntry&) = delete;
    ParticipantEntry& operator=(const ParticipantEntry&) = delete;

    // Asked by bDBClick for the start-list file (the open dialog shared with
    // the protocol files); an empty name means the operator cancelled.
    std::function<QString(ParticipantEntry& sender)> OnStartListFileName;
    // A start list was loaded: its participants with class, car and club
    // when its first line names the columns.
    std::function<void(ParticipantEntry& sender, const StartListTable& table)> OnStartListLoaded;
    // The run commands' shortcut keys change: none while the name box has the
    // focus, the plain letters once it has been left.
    std::function<void(ParticipantEntry& sender, const RunShortcutKeys& keys)> OnRunShortcuts;
    // The entries of the list changed (loaded, restored, a participant added).
    std::function<void(ParticipantEntry& sender)> OnEntriesChanged;
    // ListEndHint() may have changed.
    std::function<void(ParticipantEntry& sender)> OnHintChanged;

    // START: Enter in the name box moves the focus there while it is enabled.
    void SetStartButton(QWidget* start);

    // What START takes: the start number and the whole text of the name box.
    int StartNumber() const;
    QString NameBoxText() const;
    // The text START reads the name from (ParticipantName): the picked line
    // in list style; in free-text style the typed name as a whole, behind a
    // TAB, since a leading start number was split off while it was typed.
    QString RunNameText() const;
    // The entries of the list, in order.
    QStringList Entries() const;
    // A start list that comes back with a restored session: taken as if
    // loaded from a file, without the start-list handler.
    void SetEntries(const QStringList& entries);
    // Participants known elsewhere (added or renamed in the results window),
    // by start number: an entry of that number takes a changed name, one the
    // list lacks is appended as "number TAB name". What the box shows and
    // which entry is picked stay as they are.
    void AddParticipants(const QList<std::pair<int, QString>>& participants);
    // Where a restored session's runs (start number and name, in protocol
    // order) leave off: the last run's driver again when that run was cut
    // off; else the list entry after the last driver found in the list, or
    // without a list the number after the highest.
    void ResumeAfter(const QList<std::pair<int, QString>>& runs, bool lastCutOff);
    // Not empty while the list is run through and START would take the last
    // start number again: says so, in German.
    QString ListEndHint() const;
    // After RESET: the next entry of the start list, or the next number.
    void NextParticipant();
    // Rows holding start numbers up to highest came back into the protocol:
    // the start number moves past them unless it already is.
    void ContinueAfter(int highest);
    // Off while a run goes on.
    void SetParticipantEnabled(bool enabled);

    NameBoxStyle Style() const;
    RunShortcutMode ShortcutMode() const { return shortcutMode_; }
    RunShortcutKeys RunShortcuts() const { return RunShortcutsFor(shortcutMode_); }

    // Loads a start list from the file the window names.
    void bDBClick();
    // Takes the start number out of the name box's text and, in free-text
    // style, leaves only the name in the box.
    void SplitEntry();
    // Any change of the name box by the operator, typed or picked.
    void editStartNChange();
    // A typed character; true when the box must not see it.
    bool editStartNKeyPress(QChar key);
    // A pressed key; true when the box must not see it.
    bool editStartNKeyDown(int key);
    void editStartNEnter();
    void editStartNExit();
    // One entry of the list, or the box's face for index currentIndex().
    void editStartNDrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const;

    QSpinBox* seStartN() const { return seStartN_; }
    QComboBox* editStartN() const { return editStartN_; }
    QToolButton* bDB() const { return bDB_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetStyle(NameBoxStyle style);
    void ConnectLineEdit();
    void SetShortcutMode(RunShortcutMode mode);
    void ShowLoadError(const QString& message);
    void TakeEntries(const QStringList& entries);
    // The typed text: a whole number before its first TAB or space becomes
    // the start number; any other text stays as typed.
    void SplitTyped();
    int FindEntry(int number, const QString& name) const;
    void HintMayChange();
    void ShowLoadNotice(const QString& message);

    platform::IModalRunner& modal_;
    QLabel* labelName_ = nullptr;
    QLabel* labelNr_ = nullptr;
    QSpinBox* seStartN_ = nullptr;
    QComboBox* editStartN_ = nullptr;
    QToolButton* bDB_ = nullptr;
    QAbstractItemDelegate* plainDelegate_ = nullptr;  // the box's own, for free-text style
    QStyledItemDelegate* listDelegate_ = nullptr;     // draws through editStartNDrawItem
    QPointer<QWidget> start_;
    RunShortcutMode shortcutMode_ = RunShortcutMode::FunctionKeys;
    bool inBox_ = false;  // between editStartNEnter and editStartNExit
    QSet<int> added_;     // numbers appended by AddParticipants, not from the file
    int endNumber_ = 0;   // the start number kept when the list was run through
};
