// The protocol beyond the program's life, through the real window: questions
// before unsaved rows are thrown away, the journal of this session, and the
// offer of an earlier session's unsaved rows at start-up.
#include "windowfixture.h"

#include "app/journalkeeper.h"
#include "app/noticebar.h"
#include "protocol/protocoljournal.h"
#include "protocol/protocolpanel.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <csignal>

#include <ostream>

#include <sys/resource.h>

namespace {

const QString kRecover =
    QStringLiteral("Das Protokoll der letzten Sitzung wurde nicht gespeichert. Wiederherstellen?");
const QString kCloseUnsaved =
    QStringLiteral("Das Protokoll ist nicht gespeichert. Trotzdem beenden?");

ProtocolRow R(const char* a, const char* b = "", const char* c = "") {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)};
}

// A protocol file as the program saves it.
const QString kSavedFile = QStringLiteral(PISTAVO_TEST_DATA "/../../protocol/data/tab_saved.txt");

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The window with a journal folder of its own in the test's folder.
class JournalWindowTest : public WindowTest {
  protected:
    void SetUp() override { services.stateFolder = StateFolder(); }

    QString StateFolder() const { return dir.filePath(QStringLiteral("state/pistavo")); }

    // Answers the next yes/no question, noting its text and default button.
    void AnswerNoting(bool yes) {
        modal.Push([this, yes](QDialog& dialog) {
            if (auto* q = dynamic_cast<TFDlgYesNo*>(&dialog)) {
                asked.append(q->LabelQuestion->text());
                defaults.append(q->CancelBtn->isDefault() ? "Nein" : "Ja");
            }
            return yes ? QDialog::Accepted : QDialog::Rejected;
        });
    }

    // A session that ended without closing its journal, as after a crash.
    void LeaveJournal(const std::vector<ProtocolChange>& changes) {
        auto journal = ProtocolJournal::Open(StateFolder());
        ASSERT_NE(journal, nullptr);
        for (const ProtocolChange& change : changes) {
            journal->Record(change);
        }
    }

    // A run without laps: F9 stops it.
    void StartRun() {
        form->Settings.Laps = 0;
        form->UpdateProtocolCommands();
        Key(Qt::Key_F5);
        ticks.Advance(1500);
    }

    void ChooseFile(const QString& file) {
        modal.Push([file](QDialog& d) {
            dynamic_cast<QFileDialog&>(d).selectFile(file);
            return int(QDialog::Accepted);
        });
    }

    std::vector<ProtocolRow> DataRows() const {
        const auto& rows = form->PanelProtokoll->Store().AllRows();
        return {rows.begin() + 1, rows.end()};
    }

    QStringList defaults;
};

enum class Before { Nothing, StoppedRun, SavedRun, Loaded };

struct CloseCase {
    const char* name;
    Before before;
    bool asks;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class JournalClose : public JournalWindowTest, public ::testing::WithParamInterface<CloseCase> {
  protected:
    void Prepare(Before before) {
        if (before == Before::StoppedRun || before == Before::SavedRun) {
            StartRun();
            Key(Qt::Key_F9);
        }
        if (before == Before::SavedRun) {
            ChooseFile(dir.filePath("lauf.txt"));
            form->PanelProtokoll->sbSaveClick();
        }
        if (before == Before::Loaded) {
            ASSERT_TRUE(form->PanelProtokoll->LoadProtocolFile(kSavedFile));
        }
    }
};

TEST_P(JournalClose, AsksOnlyOverUnsavedRowsWithNeinAsDefault) {
    Build();
    Prepare(GetParam().before);
    if (GetParam().asks) {
        AnswerNoting(false);
        EXPECT_FALSE(form->close());
        EXPECT_EQ(asked, QStringList{kCloseUnsaved});
        EXPECT_EQ(defaults, QStringList{"Nein"});
        EXPECT_TRUE(form->isVisible());
        AnswerNoting(true);
        Key(Qt::Key_B, Qt::AltModifier);
        EXPECT_EQ(asked.size(), 2);
    } else {
        QTest::mouseClick(form->bBeenden, Qt::LeftButton);
        EXPECT_TRUE(asked.isEmpty());
    }
    EXPECT_FALSE(form->isVisible());

    // Closing is the orderly end: no journal is left to offer next time;
    // rows closed away unsaved are kept aside all the same.
    form->FormDestroy();
    const QStringList left = Entries(StateFolder());
    if (GetParam().asks) {
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left[0].startsWith("kept-"));
    } else {
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalClose,
                         ::testing::Values(CloseCase{"Empty", Before::Nothing, false},
                                           CloseCase{"StoppedRun", Before::StoppedRun, true},
                                           CloseCase{"SavedRun", Before::SavedRun, false},
                                           CloseCase{"Loaded", Before::Loaded, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalWindowTest, WhileTimingBeendenComesFirstThenTheUnsavedRows) {
    Build();
    StartRun();
    AnswerNoting(true);
    AnswerNoting(false);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(asked, (QStringList{"Beenden?", kCloseUnsaved}));
    EXPECT_EQ(defaults, (QStringList{"Ja", "Nein"}));
    EXPECT_TRUE(form->Clock->isActive()) << "the run goes on";
}

TEST_F(JournalWindowTest, LoadingOverUnsavedRowsAsksWithNeinAsDefault) {
    Build();
    StartRun();
    Key(Qt::Key_F9);
    const auto before = DataRows();
    ChooseFile(kSavedFile);
    AnswerNoting(false);
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("sbLoad")), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"Das Protokoll ist nicht gespeichert. Trotzdem laden?"});
    EXPECT_EQ(defaults, QStringList{"Nein"});
    EXPECT_EQ(DataRows(), before);
}

// What an earlier session left unsaved comes back on "Ja", exactly; "Nein"
// keeps its journal aside. A journal whose rows were saved, or a running
// program's, is not offered.
struct RecoverCase {
    const char* name;
    std::vector<ProtocolChange> changes;
    bool asks;
    bool yes;
    // The last run had no separator row (timing, or stopped and not reset,
    // when the session died): restored, it is closed by one.
    bool closed = false;
    int nextNumber = 1;  // the start number once restored
};

void PrintTo(const RecoverCase& c, std::ostream* os) {
    *os << c.name;
}

class JournalRecover : public JournalWindowTest,
                       public ::testing::WithParamInterface<RecoverCase> {};

const std::vector<ProtocolChange> kRun{
    ProtocolChange::Appended(R(" Nr.:", "7", "Zoë")),
    ProtocolChange::Appended(R("Start:", "9:05.07")),
    ProtocolChange::Appended(R("0,50", "003,10", "58,1")),
    ProtocolChange::Appended(R("Stopp:", "006,20", "058,06")),
};

std::vector<ProtocolChange> Plus(std::vector<ProtocolChange> a, std::vector<ProtocolChange> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(JournalRecover, OffersUnsavedRowsOfAnEarlierSession) {
    const RecoverCase& c = GetParam();
    LeaveJournal(c.changes);
    ProtocolStore expected;
    for (const ProtocolChange& change : c.changes) {
        ApplyProtocolChange(expected, change);
    }
    AnswerNoting(c.yes);
    Build();
    // Offered, or gone without a question: either way the start-up step ran.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c.asks ? modal.Pending() == 0 : Entries(StateFolder()).size() == 1; }, 10000));
    QCoreApplication::processEvents();
    if (!c.asks) {
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(Entries(StateFolder()).filter("kept-").isEmpty());
        EXPECT_EQ(Entries(StateFolder()).size(), 1) << "only this session's journal";
        return;
    }
    EXPECT_EQ(asked, QStringList{kRecover});
    EXPECT_EQ(defaults, QStringList{"Ja"});
    const QStringList left = Entries(StateFolder());
    if (c.yes) {
        if (c.closed) {
            expected.Append(R("-"));
        }
        EXPECT_EQ(form->PanelProtokoll->Store().AllRows(), expected.AllRows());
        EXPECT_EQ(form->Participant->StartNumber(), c.nextNumber);
        EXPECT_TRUE(form->PanelProtokoll->HasUnsavedRows());
        EXPECT_TRUE(form->bSTART->isEnabled());
        EXPECT_EQ(left.size(), 1) << "the old journal's rows are in the new one";
        // And the new journal holds them, should this session crash too.
        const JournalReplay replay = ReplayJournal([&] {
            QFile f(form->JournalKeeper().Journal()->FilePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
        EXPECT_EQ(replay.store.AllRows(), expected.AllRows());
    } else {
        EXPECT_TRUE(form->PanelProtokoll->Store().IsBlank());
        EXPECT_EQ(form->Participant->StartNumber(), 1);
        EXPECT_EQ(left.filter("kept-").size(), 1) << left.join(' ').toStdString();
        EXPECT_EQ(left.size(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRecover,
    ::testing::Values(
        RecoverCase{"Ja", kRun, true, true, true, 8}, RecoverCase{"Nein", kRun, true, false},
        RecoverCase{"ClosedRun", Plus(kRun, {ProtocolChange::Appended(R("-"))}), true, true, false,
                    8},
        RecoverCase{"TimingRun",
                    Plus({ProtocolChange::Appended(R(" Nr.:", "12", "Udo")),
                          ProtocolChange::Appended(R("Start:", "9:01.00")),
                          ProtocolChange::Appended(R("-"))},
                         {kRun[0], kRun[1], kRun[2]}),
                    true, true, true, 13},
        RecoverCase{
            "DeletedAndCleared",
            Plus(kRun, {ProtocolChange::Appended(R("-")), ProtocolChange::Deleted(2, 3),
                        ProtocolChange::Cleared(), ProtocolChange::Appended(R(" Nr.:", "8")),
                        ProtocolChange::Inserted(1, {R("a"), R("b")})}),
            true, true, true, 9},
        RecoverCase{"Saved", Plus(kRun, {ProtocolChange::SavedMark()}), false, false},
        RecoverCase{"Empty", {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalWindowTest, ARestoredSessionGoesBeforeRowsTheNewOneAlreadyHas) {
    LeaveJournal(kRun);
    Build();  // no answer queued yet: the question was declined ...
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.Shown().size() == 1; }, 10000));
    // ... so leave a second one and offer it through a second keeper.
    LeaveJournal({ProtocolChange::Appended(R(" Nr.:", "1", "Alt"))});
    StartRun();
    AnswerNoting(true);
    ProtocolJournalKeeper keeper(
        StateFolder(), *form->PanelProtokoll,
        [&](const QString& q, YesNoDefault d) { return form->AskYesNo(q, d); }, nullptr);
    keeper.AfterShow();
    ASSERT_EQ(asked, QStringList{kRecover});
    EXPECT_EQ(form->PanelProtokoll->Store().Cell(2, 1), "Alt");
    EXPECT_EQ(form->PanelProtokoll->Store().Cell(0, 2), "-") << "its open run closed";
    EXPECT_EQ(form->PanelProtokoll->Store().Cell(0, 3), " Nr.:") << "the run started meanwhile";
}

TEST_F(JournalWindowTest, AStateFolderThatCannotBeMadeIsReportedInGerman) {
    QFile blocker(dir.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString shown;
    modal.Push([&](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            shown = box->text();
        }
        return int(QMessageBox::Ok);
    });
    Build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000));
    EXPECT_TRUE(shown.startsWith("Die Sicherung des Protokolls kann nicht angelegt werden."))
        << shown.toStdString();
    StartRun();  // the program works on without it
    EXPECT_EQ(form->PanelProtokoll->RowCount(), 3);
}

// Enter answers with the default button; a question with "Nein" as its
// default leaves the next one with "Ja" again.
TEST_F(WindowTest, EnterAnswersWithTheQuestionsDefaultButton) {
    TFDlgYesNo* dialog = form->findChild<TFDlgYesNo*>();
    platform::ModalRunner real;
    for (const auto& [defaultButton, expected] : std::vector<std::pair<YesNoDefault, bool>>{
             {YesNoDefault::No, false}, {YesNoDefault::Yes, true}, {YesNoDefault::No, false}}) {
        QTimer::singleShot(0, dialog, [dialog] {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        });
        EXPECT_EQ(dialog->Ask(real, QStringLiteral("Frage ?"), defaultButton), expected);
    }
    QTimer::singleShot(0, dialog, [dialog] {
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog->Ask(real, QStringLiteral("Frage ?"))) << "\"Ja\" unless told otherwise";
}

// A full disk (a file size limit stands in for it) reaches the operator as a
// German message in the notice bar, once and without a box (it comes while a
// run is timed); the rows wait and are written when there is room.
TEST_F(JournalWindowTest, AFullDiskIsShownOnceAndTheRowsFollowLater) {
    Build();
    ProtocolJournal& journal = *form->JournalKeeper().Journal();
    ASSERT_TRUE(journal.Flush());
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(QFileInfo(journal.FilePath()).size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    StartRun();
    const bool written = journal.Flush();
    Key(Qt::Key_F9);
    const bool writtenLater = journal.Flush();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(writtenLater);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Notices->Lines().isEmpty(); }, 10000));
    QCoreApplication::processEvents();
    const QStringList shown = form->Notices->Lines();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(form->Notices->Added(), 1);
    EXPECT_EQ(modal.Shown(), QStringList());
    EXPECT_TRUE(
        shown[0].startsWith("Die Sicherung des Protokolls kann nicht geschrieben werden. "
                            "Auf dem Datenträger ist kein Platz mehr."))
        << shown[0].toStdString();

    ASSERT_TRUE(journal.Flush());
    QFile file(journal.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReplayJournal(file.readAll()).store.AllRows(),
              form->PanelProtokoll->Store().AllRows());
}

}  // namespace
