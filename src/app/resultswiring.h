#pragma once

#include "app/services.h"
#include "protocol/protocolhistory.h"
#include "results/eventfiles.h"
#include "results/eventstore.h"
#include "results/window/resultswindow.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ProtocolJournalKeeper;
class ProtocolPanel;
class QAction;
class QToolButton;
class TFormMain;

// The result list in the main window: the event store beside the session's
// journal, the results window "Wertung", its button in the command panel and
// its function key, and the hooks that keep both in step with the protocol
// (every change, save, load, restore and the unsaved-changes questions).
class ResultsWiring {
  public:
    static constexpr int kFunctionKey = Qt::Key_F7;

    ResultsWiring(TFormMain& window, const AppServices& services, ProtocolJournalKeeper& keeper);
    ~ResultsWiring();
    ResultsWiring(const ResultsWiring&) = delete;
    ResultsWiring& operator=(const ResultsWiring&) = delete;

    // Once the window shows: a working file that could not be made is reported.
    void AfterShow();
    // Shows the results window beside the main window.
    void Open();
    // Orderly end: the window's place goes to the settings; the working file
    // is removed when nothing in it is unsaved, else kept aside.
    void Finish();

    results::EventStore& Events() { return *events_; }
    // The results window, made on first use.
    results::ResultsWindow& Window();
    // Controls that belong in the results window's column of outputs; kept
    // until the window is made.
    void AddOutputControls(QWidget* controls);
    QToolButton* Button() const { return button_; }
    // The results window's place, into the settings record.
    void NoteWindowPlace();
    // The results window was moved or resized by the operator.
    std::function<void()> OnPlaceChanged;

  private:
    void MakeWindow();
    void Saved(const QString& protocolFile);
    void Loaded(const QString& protocolFile);
    void PlaceEntries();

    // The marks of the protocol's runs as they stand now.
    QString ProtocolMark() const;
    // A box through the modal seam that is no error: something was kept.
    void Tell(const QString& text);

    TFormMain& main_;
    ProtocolPanel& panel_;
    platform::IModalRunner& modal_;
    const platform::ILocalClock& clock_;
    QString journalFolder_;
    // Held while this program has the event beside a protocol file open.
    results::EventFileLock lock_;
    // The event file beside the loaded protocol whose data the operator
    // declined; the next save keeps it aside instead of writing over it.
    QString declined_;
    // An earlier session's event file that could not be restored, and why.
    std::pair<QString, QString> unreadRestore_;
    std::unique_ptr<results::EventStore> events_;
    QString openError_;
    std::optional<results::ResultsServices> services_;
    QPointer<results::ResultsWindow> window_;
    std::vector<QPointer<QWidget>> pendingControls_;
    QToolButton* button_ = nullptr;
    QAction* action_ = nullptr;
    platform::Subscription protocolChanged_;
    bool finished_ = false;
};
