/*
 * Keeps the event's title, scoring settings, participants and class merges, and shows the runs,
 * participants and change log in tabs beside one chosen ranked list, with output buttons below.
 * Edits are written to the EventStore, whose change callback runs ProtocolChanged; that only
 * starts the zero-interval single-shot update_ timer, so a burst of changes ends in one Recompute.
 * Recompute reads the runs from the ProtocolStore, keeps the computed list in results_ and
 * refreshes from it the runs model, settings and title, the tab in front, the class choices and
 * the ranking. While code fills controls, filling_ is set so their change signals are not taken as
 * edits.
 */
#include "results/window/resultswindow.h"

#include "protocol/protocolstore.h"
#include "results/resulttext.h"
#include "results/resulttextfile.h"
#include "results/window/driverstatusdelegate.h"
#include "results/window/rankmodel.h"
#include "results/window/runsmodel.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <set>

namespace results {

namespace {

// The participant table's columns after Nr., Name, Klasse, Fahrzeug, Verein.
constexpr int kDriverStatusColumn = 5;
// Column 6 holds the first round as a number, not as text; there are seven columns in all,
// matching the header labels set in BuildParticipants.
constexpr int kFirstRoundColumn = 6;
constexpr int kParticipantColumns = 7;

}  // namespace

// Builds the rows top to bottom: title, settings, the splitter with tabs and ranking, then the
// output buttons. update_ is made before the store subscription because ProtocolChanged starts it;
// the closing ShowSettings fills the settings and title controls from the store.
ResultsWindow::ResultsWindow(ResultsServices services, const ProtocolStore& protocol,
                             EventStore& events, QWidget* parent)
    : QWidget(parent, Qt::Window),
      services_(std::move(services)),
      protocol_(protocol),
      events_(events) {
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(QStringLiteral("Wertung"));
    // Opening it, or a new list in it, must not take the keyboard from the
    // run commands of the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    BuildTitle(this, titleRow);
    layout->addLayout(titleRow);
    auto* settingsRow = new QHBoxLayout;
    BuildSettings(this, settingsRow);
    layout->addLayout(settingsRow);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("ResultsSplitter"));
    Tabs = new QTabWidget(split);
    Tabs->setObjectName(QStringLiteral("Tabs"));

    runsModel_ = new RunsModel(this);
    // Each edit of a run's entry is passed on to EntryEdited with the run's key.
    runsModel_->OnEntryChanged = [this](RunsModel&, const QString& key, const RunEntry& entry) {
        EntryEdited(key, entry, false);
    };
    // The deferred call keeps its own copies of key, number and name, since it runs after this
    // handler has returned.
    runsModel_->OnDriverTyped = [this](RunsModel&, const QString& key, int number,
                                       const QString& name) {
        // After the editor has closed: the move replaces the table's rows.
        QTimer::singleShot(0, this, [this, key, number, name] { DriverTyped(key, number, name); });
    };
    // The runs page is built before RunTable exists; the table is put into the page's layout
    // further down.
    QWidget* runsPage = BuildRuns();
    RunTable = new QTableView(runsPage);
    RunTable->setObjectName(QStringLiteral("RunTable"));
    RunTable->setModel(runsModel_);
    // Only the status column gets its own editor; the other run columns use the view's default
    // one.
    RunTable->setItemDelegateForColumn(RunsModel::Status, new StatusDelegate(RunTable));
    RunTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    RunTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Arrow keys move without opening editors; typing, F2, a double click edit.
    RunTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed |
                              QAbstractItemView::SelectedClicked);
    RunTable->verticalHeader()->hide();
    RunTable->horizontalHeader()->setStretchLastSection(false);
    RunTable->setToolTip(QStringLiteral(
        "Nr. oder Name eines Laufs ändern bucht ihn auf einen anderen Fahrer um; Pylonen, Tore "
        "und Status gehen mit. Strg+Z nimmt das zurück."));
    // BuildRuns must give the page a QBoxLayout; the table goes in at the top and takes the spare
    // height with stretch 1.
    static_cast<QBoxLayout*>(runsPage->layout())->insertWidget(0, RunTable, 1);
    Tabs->addTab(runsPage, QStringLiteral("Läufe"));
    Tabs->addTab(BuildParticipants(), QStringLiteral("Teilnehmer"));
    Tabs->addTab(BuildChangeLog(), QStringLiteral("Änderungen"));
    // Tabs 1 and 2 follow the addTab order above; their tables are filled when they come to the
    // front, as Recompute refills only the tab in front.
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1) {
            FillParticipants();
        } else if (tab == 2) {
            FillChangeLog();
        }
    });

    split->addWidget(Tabs);
    split->addWidget(BuildRanking(split));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({440, 560});  // the ranked lists need the room
    layout->addWidget(split, 1);
    layout->addWidget(BuildOutputs());

    // Zero interval and single shot: starting it again before it fires changes nothing, so any
    // number of changes in one pass of the event loop cost one Recompute.
    update_ = new QTimer(this);
    update_->setSingleShot(true);
    update_->setInterval(0);
    connect(update_, &QTimer::timeout, this, [this] { Recompute(); });

    // A change of the event store is handled like one of the protocol: through ProtocolChanged and
    // the timer.
    eventsChanged_ = events_.SubscribeChanged([this](EventStore&) { ProtocolChanged(); });
    ShowSettings();
}

ResultsWindow::~ResultsWindow() = default;

void ResultsWindow::BuildTitle(QWidget* parent, QBoxLayout* into) {
    edEventName = new QLineEdit(parent);
    edEventName->setObjectName(QStringLiteral("edEventName"));
    edEventName->setPlaceholderText(QStringLiteral("Name der Veranstaltung"));
    deEventDate = new QDateEdit(parent);
    deEventDate->setObjectName(QStringLiteral("deEventDate"));
    deEventDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    deEventDate->setCalendarPopup(true);
    edEventPlace = new QLineEdit(parent);
    edEventPlace->setObjectName(QStringLiteral("edEventPlace"));
    edEventPlace->setPlaceholderText(QStringLiteral("Ort"));
    // Adds a label and its buddy; the letter after & in the label moves the focus to the buddy.
    // stretch shares out the row's spare width: name 3, place 2, date none.
    const auto label = [&](const QString& text, QWidget* buddy, int stretch) {
        auto* l = new QLabel(text, parent);
        l->setBuddy(buddy);
        into->addWidget(l);
        into->addWidget(buddy, stretch);
    };
    // Letters not taken by another control of the window (nor by the
    // display's controls below the outputs).
    label(QStringLiteral("Veranstaltun&g:"), edEventName, 3);
    label(QStringLiteral("Dat&um:"), deEventDate, 0);
    label(QStringLiteral("Ort:"), edEventPlace, 2);
    for (QLineEdit* edit : {edEventName, edEventPlace}) {
        // Name and place are taken when editing ends (Return or leaving the field), not on every
        // key; the date is taken on every change.
        connect(edit, &QLineEdit::editingFinished, this, [this] { TitleEdited(); });
    }
    connect(deEventDate, &QDateEdit::dateChanged, this, [this] { TitleEdited(); });
}

void ResultsWindow::ShowTitle() {
    const EventTitle& t = events_.Data().title;
    // setDate and setChecked below emit signals; with filling_ set, TitleEdited and the
    // class-per-page handler ignore them.
    filling_ = true;
    // Never under the operator's fingers: a recompute after a STOP must not
    // take back what is being typed.
    if (!edEventName->hasFocus()) {
        edEventName->setText(t.name);
    }
    if (!edEventPlace->hasFocus()) {
        edEventPlace->setText(t.place);
    }
    if (!deEventDate->hasFocus()) {
        // An event without a stored date shows today in the box.
        deEventDate->setDate(t.date.isValid() ? t.date : services_.clock.Now().date());
    }
    cbClassPerPage->setChecked(events_.Data().classPerPage);
    filling_ = false;
}

void ResultsWindow::TitleEdited() {
    // Skips the date signal raised while ShowTitle fills the row.
    if (filling_) {
        return;
    }
    // The date counts once a title is given: the lists of an event carry its
    // day, also when printed the next morning.
    EventTitle t;
    t.name = edEventName->text().trimmed();
    t.place = edEventPlace->text().trimmed();
    t.date = deEventDate->date();
    const EventTitle& stored = events_.Data().title;
    // Example: nothing typed, no stored date, and the box still on today as ShowTitle put it: the
    // date stays unset, so leaving an empty field does not fix today as the event's day. A name, a
    // place or another date stores it.
    if (t.name.isEmpty() && t.place.isEmpty() && !stored.date.isValid() &&
        t.date == services_.clock.Now().date()) {
        t.date = QDate();  // nothing given yet
    }
    // Only a real difference reaches the store, so leaving an unchanged field writes nothing.
    if (t != stored) {
        events_.SetTitle(t);
    }
}

// The rule box's item order must match ScoringRule's values, since ShowSettings and SettingsEdited
// cast between the index and the enum.
void ResultsWindow::BuildSettings(QWidget* parent, QBoxLayout* into) {
    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, parent);
        l->setBuddy(buddy);
        into->addWidget(l);
        into->addWidget(buddy);
    };
    cbRule = new QComboBox(parent);
    cbRule->setObjectName(QStringLiteral("cbRule"));
    cbRule->addItems({QStringLiteral("Bester Lauf"), QStringLiteral("Summe der Läufe"),
                      QStringLiteral("Beste N aus M")});
    label(QStringLiteral("&Wertung:"), cbRule);
    const auto spin = [&](const char* name, int low, int high) {
        auto* s = new QSpinBox(parent);
        s->setObjectName(QLatin1String(name));
        s->setRange(low, high);
        return s;
    };
    // N and M range from 1 to 99 and training runs from 0 to 99; the pylon and gate boxes take 0
    // to 600 seconds in tenths.
    seN = spin("seN", 1, 99);
    label(QStringLiteral("&N:"), seN);
    seM = spin("seM", 1, 99);
    label(QStringLiteral("&M:"), seM);
    seTraining = spin("seTraining", 0, 99);
    label(QStringLiteral("Tr&ainingsläufe:"), seTraining);
    const auto seconds = [&](const char* name) {
        auto* s = new QDoubleSpinBox(parent);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 600);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" s"));
        s->setLocale(QLocale(QLocale::German, QLocale::Germany));  // "3,0 s" like the times
        return s;
    };
    sePylon = seconds("sePylon");
    label(QStringLiteral("&Pylone:"), sePylon);
    seGate = seconds("seGate");
    label(QStringLiteral("&Tor:"), seGate);
    into->addStretch(1);

    // Any change of these controls writes the whole settings set through SettingsEdited.
    connect(cbRule, &QComboBox::currentIndexChanged, this, [this] { SettingsEdited(); });
    for (QSpinBox* s : {seN, seM, seTraining}) {
        connect(s, &QSpinBox::valueChanged, this, [this] { SettingsEdited(); });
    }
    for (QDoubleSpinBox* s : {sePylon, seGate}) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { SettingsEdited(); });
    }
}

QWidget* ResultsWindow::BuildRanking(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    LabelSettings = new QLabel(page);
    LabelSettings->setObjectName(QStringLiteral("LabelSettings"));
    LabelSettings->setWordWrap(true);
    layout->addWidget(LabelSettings);
    auto* choose = new QHBoxLayout;
    cbList = new QComboBox(page);
    cbList->setObjectName(QStringLiteral("cbList"));
    auto* label = new QLabel(QStringLiteral("&Liste:"), page);
    label->setBuddy(cbList);
    choose->addWidget(label);
    choose->addWidget(cbList, 1);
    layout->addLayout(choose);
    rankModel_ = new RankModel(this);
    RankTable = new QTableView(page);
    RankTable->setObjectName(QStringLiteral("RankTable"));
    RankTable->setModel(rankModel_);
    RankTable->verticalHeader()->hide();
    RankTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RankTable->setWordWrap(false);
    // Columns are sized from the first rows only, so a list of a thousand
    // costs no more to size than one of two hundred.
    RankTable->horizontalHeader()->setResizeContentsPrecision(200);
    layout->addWidget(RankTable, 1);
    // ShowRanking refills this box itself; filling_ keeps that from calling ShowRanking again.
    connect(cbList, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) {
            ShowRanking();
        }
    });
    return page;
}

// Keeps the chosen list across recomputes: the box is rebuilt only when the titles differ, then
// selects the previous title again, or the first list when that title is gone and indexOf gives
// -1.
void ResultsWindow::ShowRanking() {
    const auto lists = ListsInOrder(results_);
    QStringList titles;
    for (const RankedList* list : lists) {
        titles.append(list->title);
    }
    const QString current = cbList->currentText();
    if (titles != listTitles_) {
        filling_ = true;
        cbList->clear();
        cbList->addItems(titles);
        cbList->setCurrentIndex(std::max<int>(0, static_cast<int>(titles.indexOf(current))));
        listTitles_ = titles;
        filling_ = false;
    }
    // clamp keeps the index inside lists; the -1 of an empty box becomes 0.
    const int shown = std::clamp(cbList->currentIndex(), 0, static_cast<int>(lists.size()) - 1);
    // With an unchanged row count SetRows only signals changed data, so a recompute does not reset
    // the shown list.
    rankModel_->SetRows(ResultRows(*lists[static_cast<std::size_t>(shown)], results_, false));
    RankTable->resizeColumnsToContents();  // a reason may have grown its cell
}

QWidget* ResultsWindow::BuildParticipants() {
    auto* page = new QWidget(Tabs);
    auto* layout = new QVBoxLayout(page);
    // The table starts with no rows; FillParticipants sets the row count.
    ParticipantTable = new QTableWidget(0, kParticipantColumns, page);
    ParticipantTable->setObjectName(QStringLiteral("ParticipantTable"));
    ParticipantTable->setHorizontalHeaderLabels(
        {QStringLiteral("Nr."), QStringLiteral("Name"), QStringLiteral("Klasse"),
         QStringLiteral("Fahrzeug"), QStringLiteral("Verein"), QStringLiteral("Status"),
         QStringLiteral("ab Durchgang")});
    ParticipantTable->setItemDelegateForColumn(kDriverStatusColumn,
                                               new DriverStatusDelegate(ParticipantTable));
    ParticipantTable->horizontalHeaderItem(kDriverStatusColumn)
        ->setToolTip(QStringLiteral("Für die ganze Veranstaltung: nicht gestartet oder "
                                    "disqualifiziert"));
    ParticipantTable->horizontalHeaderItem(kFirstRoundColumn)
        ->setToolTip(QStringLiteral("Durchgang des ersten Laufs; ein Nachgemeldeter, der im "
                                    "dritten Durchgang dazukommt, hat 3"));
    ParticipantTable->verticalHeader()->hide();
    ParticipantTable->horizontalHeader()->setStretchLastSection(true);
    ParticipantTable->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // cellChanged also fires for cells written by code; FillParticipants blocks the table's
    // signals and sets filling_ for that.
    connect(ParticipantTable, &QTableWidget::cellChanged, this,
            [this](int row, int column) { ParticipantEdited(row, column); });
    layout->addWidget(ParticipantTable, 1);

    auto* add = new QHBoxLayout;
    auto* addButton = new QPushButton(QStringLiteral("Teilnehmer &hinzufügen"), page);
    addButton->setObjectName(QStringLiteral("bAddParticipant"));
    connect(addButton, &QPushButton::clicked, this, [this] { AddParticipantClick(); });
    add->addWidget(addButton);
    auto* removeButton = new QPushButton(QStringLiteral("Teilnehmer entfernen"), page);
    removeButton->setObjectName(QStringLiteral("bRemoveParticipant"));
    removeButton->setToolTip(QStringLiteral("Einen Teilnehmer ohne Lauf aus den Listen nehmen"));
    connect(removeButton, &QPushButton::clicked, this, [this] { RemoveParticipantClick(); });
    add->addWidget(removeButton);
    add->addStretch(1);
    layout->addLayout(add);

    auto* merge = new QHBoxLayout;
    cbMergeFrom = new QComboBox(page);
    cbMergeFrom->setObjectName(QStringLiteral("cbMergeFrom"));
    cbMergeInto = new QComboBox(page);
    cbMergeInto->setObjectName(QStringLiteral("cbMergeInto"));
    auto* mergeButton = new QPushButton(QStringLiteral("&Zusammenlegen"), page);
    mergeButton->setObjectName(QStringLiteral("bMergeClasses"));
    auto* splitButton = new QPushButton(QStringLiteral("T&rennen"), page);
    splitButton->setObjectName(QStringLiteral("bSplitClass"));
    splitButton->setToolTip(QStringLiteral("Die Klasse links wieder für sich werten"));
    connect(mergeButton, &QPushButton::clicked, this, [this] { MergeClassesClick(); });
    connect(splitButton, &QPushButton::clicked, this, [this] { SplitClassClick(); });
    merge->addWidget(new QLabel(QStringLiteral("Klasse"), page));
    merge->addWidget(cbMergeFrom, 1);
    merge->addWidget(new QLabel(QStringLiteral("werten mit"), page));
    merge->addWidget(cbMergeInto, 1);
    merge->addWidget(mergeButton);
    merge->addWidget(splitButton);
    layout->addLayout(merge);
    return page;
}

QWidget* ResultsWindow::BuildOutputs() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Each button calls the member function passed to it through a pointer; the letter after & in
    // the caption is its Alt shortcut.
    const auto button = [&](const char* name, const QString& caption, const QString& hint,
                            void (ResultsWindow::*click)()) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        row->addWidget(b);
    };
    button("bResultPrint", QStringLiteral("&Drucken"), QStringLiteral("Wertung drucken"),
           &ResultsWindow::PrintClick);
    button("bResultPreview", QStringLiteral("&Vorschau"), QStringLiteral("Druckvorschau"),
           &ResultsWindow::PreviewClick);
    button("bResultHtml", QStringLiteral("HTML-Se&ite"),
           QStringLiteral("Wertung als HTML-Seite speichern"), &ResultsWindow::HtmlClick);
    button("bResultText", QStringLiteral("Te&xt speichern"),
           QStringLiteral("Wertung als Text (Tabulator oder Semikolon) speichern"),
           &ResultsWindow::SaveTextClick);
    button("bResultSheet", QStringLiteral("Tabellen&kalkulation"),
           QStringLiteral("Wertung in der Tabellenkalkulation öffnen"),
           &ResultsWindow::SpreadsheetClick);
    cbClassPerPage = new QCheckBox(QStringLiteral("&Jede Klasse auf neuer Seite"), bar);
    cbClassPerPage->setObjectName(QStringLiteral("cbClassPerPage"));
    cbClassPerPage->setToolTip(QStringLiteral("Beim Drucken beginnt jede Klasse eine neue Seite"));
    connect(cbClassPerPage, &QCheckBox::toggled, this, [this](bool on) {
        // Ignores the toggle caused by ShowTitle's setChecked and any that matches the stored
        // value already.
        if (!filling_ && on != events_.Data().classPerPage) {
            events_.SetClassPerPage(on);
        }
    });
    row->addWidget(cbClassPerPage);
    row->addStretch(1);
    return bar;
}

void ResultsWindow::AddOutputControls(QWidget* controls) {
    // The window's layout is the QVBoxLayout made in the constructor, so the controls go below the
    // output bar; without a box layout nothing is added.
    if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
        column->addWidget(controls);
    }
}

void ResultsWindow::Open() {
    // show() starts the timer through showEvent; the direct Recompute stops it again, so the list
    // is current at once and is computed only once.
    show();
    raise();
    Recompute();
}

void ResultsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // However the window is shown, it catches up with the changes made while it was hidden, which
    // ProtocolChanged left uncomputed.
    update_->start();
}

void ResultsWindow::ProtocolChanged() {
    // A hidden window recomputes when it is shown again.
    if (isVisible()) {
        update_->start();
    }
}

void ResultsWindow::Recompute() {
    // Stopping the timer keeps a pending start from computing the same state a second time.
    update_->stop();
    // ExtractRuns reads the protocol cell by cell through CellView, given column and row.
    const auto runs = ExtractRuns(
        protocol_.RowCount(), [this](int col, int row) { return protocol_.CellView(col, row); });
    results_ = ComputeResults(runs, events_.Data());
    const int before = runsModel_->rowCount();
    runsModel_->SetResults(results_);
    // Columns are resized only when the number of runs changes, not on every recompute.
    if (runsModel_->rowCount() != before) {
        RunTable->resizeColumnsToContents();  // measures at most the header's sample of rows
    }
    ShowSettings();
    // The participants' table only while it is shown: a thousand rows of
    // cells would otherwise be refilled after every STOP.
    if (Tabs->currentIndex() == 1) {
        FillParticipants();
    } else if (Tabs->currentIndex() == 2) {
        FillChangeLog();
    }
    // The merge boxes follow the class names of the event's participants.
    FillClassChoices();
    // ListDate gets the title and today's date from the services clock; the settings line shows
    // the list's date.
    LabelSettings->setText(SettingsLine(
        events_.Data().settings, ListDate(events_.Data().title, services_.clock.Now().date())));
    ShowRanking();
}

// The function runs when the key is pressed anywhere in this window (WindowShortcut); an empty
// function does nothing. The window owns the action.
void ResultsWindow::AddForwardedShortcut(const QKeySequence& key, std::function<void()> run) {
    auto* action = new QAction(this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
        if (run) {
            run();
        }
    });
    addAction(action);
}

// Fills the settings controls from the store, then the title row through ShowTitle. N is off for
// Bester Lauf, and M is on only for Beste N aus M.
void ResultsWindow::ShowSettings() {
    const EventSettings& s = events_.Data().settings;
    filling_ = true;
    cbRule->setCurrentIndex(static_cast<int>(s.rule));
    seN->setValue(s.n);
    seM->setValue(s.m);
    seTraining->setValue(s.trainingRuns);
    // Milliseconds are shown as seconds: 3000 becomes 3.0.
    sePylon->setValue(static_cast<double>(s.pylonMs) / 1000.0);
    seGate->setValue(static_cast<double>(s.gateMs) / 1000.0);
    seN->setEnabled(s.rule != ScoringRule::BestRun);
    seM->setEnabled(s.rule == ScoringRule::BestNOfM);
    filling_ = false;
    ShowTitle();
}

void ResultsWindow::SettingsEdited() {
    if (filling_) {
        return;
    }
    EventSettings s = events_.Data().settings;
    // clamp keeps the cast inside the three rules; the -1 of an empty box becomes the first rule.
    s.rule = static_cast<ScoringRule>(std::clamp(cbRule->currentIndex(), 0, 2));
    s.n = seN->value();
    s.m = seM->value();
    s.trainingRuns = seTraining->value();
    // Whole tenths of a second, as the box shows them; from there on exact.
    s.pylonMs = qRound64(sePylon->value() * 10.0) * 100;
    s.gateMs = qRound64(seGate->value() * 10.0) * 100;
    if (s != events_.Data().settings) {
        events_.SetSettings(s);
    }
}

// Lists every start number known from the event's participants, its driver entries or the results,
// ascending as std::set keeps them. A name missing in the event is taken from the results.
// Existing items are reused and only overwritten.
void ResultsWindow::FillParticipants() {
    std::set<int> numbers;
    for (auto it = events_.Data().participants.cbegin(); it != events_.Data().participants.cend();
         ++it) {
        numbers.insert(it.key());
    }
    for (auto it = events_.Data().drivers.cbegin(); it != events_.Data().drivers.cend(); ++it) {
        numbers.insert(it.key());
    }
    QMap<int, QString> protocolNames;
    for (const ParticipantResult& p : results_.participants) {
        numbers.insert(p.startNumber);
        protocolNames.insert(p.startNumber, p.info.name);
    }
    filling_ = true;
    // The blocker keeps these cell writes from reaching ParticipantEdited through cellChanged.
    const QSignalBlocker block(ParticipantTable);
    ParticipantTable->setRowCount(static_cast<int>(numbers.size()));
    int row = 0;
    for (int number : numbers) {
        ParticipantInfo info = events_.Data().participants.value(number);
        if (info.name.isEmpty()) {
            info.name = protocolNames.value(number);
        }
        const DriverEntry driver = events_.Data().drivers.value(number);
        const QStringList cells{
            QString::number(number),        info.name, info.className, info.car, info.club,
            DriverStatusText(driver.status)};
        for (int c = 0; c < kParticipantColumns; ++c) {
            QTableWidgetItem* item = ParticipantTable->item(row, c);
            if (!item) {
                item = new QTableWidgetItem;
                ParticipantTable->setItem(row, c, item);
            }
            if (c == kFirstRoundColumn) {
                item->setData(Qt::EditRole, driver.firstRound);  // edited in a number box
            } else {
                item->setText(cells[c]);
            }
            // Every cell carries the start number; the edit handler and the buttons read it from
            // column 0.
            item->setData(Qt::UserRole, number);
            // Only the start number cannot be edited.
            item->setFlags(c == 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                  : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        }
        ++row;
    }
    filling_ = false;
}

void ResultsWindow::ParticipantEdited(int row, int column) {
    // Column 0 cannot be edited and is ignored. Status and first round change the driver entry;
    // any other column rewrites name, class, car and club together from the row's cells.
    if (filling_ || column < 1) {
        return;
    }
    const int number = ParticipantTable->item(row, 0)->data(Qt::UserRole).toInt();
    if (column == kDriverStatusColumn || column == kFirstRoundColumn) {
        // Starts from the stored entry, so the field not edited keeps its value.
        DriverEntry driver = events_.Data().drivers.value(number);
        const QTableWidgetItem* item = ParticipantTable->item(row, column);
        if (column == kDriverStatusColumn) {
            driver.status = DriverStatusOfCell(item->text());
        } else {
            // A first round below 1 becomes 1 and one above 99 becomes 99; for example, 0 gives 1.
            driver.firstRound = std::clamp(item->data(Qt::EditRole).toInt(), 1, 99);
        }
        DriverChanged(number, driver, false);
        // What the cell shows follows the store (a number out of range clamped).
        FillParticipants();
        return;
    }
    ParticipantInfo info = events_.Data().participants.value(number);
    const auto text = [&](int c) {
        const QTableWidgetItem* item = ParticipantTable->item(row, c);
        return item ? item->text().trimmed() : QString();
    };
    // Each cell is trimmed; a cell without an item gives an empty text.
    info.name = text(1);
    info.className = text(2);
    info.car = text(3);
    info.club = text(4);
    ParticipantChanged(number, info, false);
}

void ResultsWindow::AddParticipantClick() {
    // The new number is one above the highest in the table, and at least 1: rows 3, 7 and 12 give
    // 13, an empty table gives 1.
    int next = 1;
    for (int r = 0; r < ParticipantTable->rowCount(); ++r) {
        next = std::max(next, ParticipantTable->item(r, 0)->data(Qt::UserRole).toInt() + 1);
    }
    events_.SetParticipant(next, ParticipantInfo{});
    // Brings the participants tab to the front, then Recompute refills the table with the new
    // number, so its name cell can be opened for typing.
    Tabs->setCurrentIndex(1);
    Recompute();
    for (int r = 0; r < ParticipantTable->rowCount(); ++r) {
        if (ParticipantTable->item(r, 0)->data(Qt::UserRole).toInt() == next) {
            Tabs->setCurrentIndex(1);
            ParticipantTable->setCurrentCell(r, 1);
            ParticipantTable->editItem(ParticipantTable->item(r, 1));
            break;
        }
    }
}

void ResultsWindow::RemoveParticipantClick() {
    const int row = ParticipantTable->currentRow();
    if (row < 0 || !ParticipantTable->item(row, 0)) {
        return;
    }
    const int number = ParticipantTable->item(row, 0)->data(Qt::UserRole).toInt();
    // Looks the number up in results_, the last computed list.
    const auto p =
        std::find_if(results_.participants.begin(), results_.participants.end(),
                     [&](const ParticipantResult& r) { return r.startNumber == number; });
    // Runs come from the protocol: such a driver would be back at once.
    if (p != results_.participants.end() && !p->runs.empty()) {
        ShowError(QStringLiteral("Teilnehmer %1 hat Läufe im Protokoll und bleibt in den Listen.")
                      .arg(number));
        return;
    }
    const QString name =
        ParticipantTable->item(row, 1) ? ParticipantTable->item(row, 1)->text() : QString();
    // simplified() folds the double space left by an empty name: "Teilnehmer 5  aus" becomes
    // "Teilnehmer 5 aus".
    QMessageBox ask(QMessageBox::Question, services_.appTitle,
                    QStringLiteral("Teilnehmer %1 %2 aus den Listen entfernen?")
                        .arg(number)
                        .arg(name)
                        .simplified(),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("ResultsQuestion"));
    ask.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    ask.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    // Only Ja goes on; Nein or closing the box keeps the participant.
    if (services_.modal.Exec(ask) != QMessageBox::Yes) {
        return;
    }
    events_.RemoveParticipant(number);
    // Recompute drops the number from the lists; the table is then refilled whichever tab is in
    // front.
    Recompute();
    FillParticipants();
}

void ResultsWindow::FillClassChoices() {
    // Class names of the event's participants, each taken once and sorted case-insensitively. Both
    // boxes are rebuilt with their signals blocked and keep their choice, or fall back to the
    // first class when it is gone.
    QStringList classes;
    for (auto it = events_.Data().participants.cbegin(); it != events_.Data().participants.cend();
         ++it) {
        if (!it->className.isEmpty() && !classes.contains(it->className)) {
            classes.append(it->className);
        }
    }
    classes.sort(Qt::CaseInsensitive);
    for (QComboBox* box : {cbMergeFrom, cbMergeInto}) {
        const QString current = box->currentText();
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(classes);
        box->setCurrentIndex(std::max<int>(0, static_cast<int>(classes.indexOf(current))));
    }
}

void ResultsWindow::MergeClassesClick() {
    const QString from = cbMergeFrom->currentText();
    const QString into = cbMergeInto->currentText();
    // A class cannot be merged into itself, and both boxes must hold a class.
    if (from.isEmpty() || into.isEmpty() || from == into) {
        ShowError(QStringLiteral("Bitte zwei verschiedene Klassen wählen."));
        return;
    }
    events_.SetMerge(from, into);
}

void ResultsWindow::SplitClassClick() {
    const QString from = cbMergeFrom->currentText();
    if (!from.isEmpty()) {
        events_.SetMerge(from, QString());
    }
}

void ResultsWindow::ShowError(const QString& text) {
    // Errors are shown through services_.modal.Exec, like the removal question.
    QMessageBox box(QMessageBox::Critical, services_.appTitle, text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ResultsError"));
    services_.modal.Exec(box);
}

}  // namespace results
