// The event file beside a protocol file and the session's working file, as
// the operator meets them through the real main window: a file that cannot
// be read is kept aside and never written over or removed, a file from
// another event is applied only on "Ja", and a second program on the same
// event is told so and asked before it overwrites.
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "protocol/protocoljournal.h"
#include "protocol/protocolpanel.h"
#include "results/eventfiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class EventFileWiringTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->Settings.Laps = 0;
        form->UpdateProtocolCommands();
    }
    void TimeRun(int number, int ms) {
        form->Participant->seStartN()->setValue(number);
        Key(Qt::Key_F5);
        ticks.Advance(static_cast<std::uint32_t>(ms));
        Key(Qt::Key_F9);
        Key(Qt::Key_0, Qt::AltModifier);
    }
    void ChooseFile(const QString& path) {
        modal.Push([path](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    // Answers the next message box and keeps its text.
    void Acknowledge() {
        modal.Push([this](QDialog& dialog) {
            if (auto* box = dynamic_cast<QMessageBox*>(&dialog)) {
                told.append(box->text());
            }
            return int(QMessageBox::Ok);
        });
    }
    void Click(const char* name) {
        QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    results::EventStore& Events() { return form->Results().Events(); }
    // A timed run with a pylon on it, saved as lauf.txt beside lauf.wertung;
    // thenAnswer pushes what the save meets after its file dialog.
    QString SaveWithPylon(const std::function<void()>& thenAnswer = {}) {
        TimeRun(7, 30000);
        Events().SetRunEntry(FirstRunKey(), {1, 0, results::RunStatus::Auto});
        ChooseFile(dir.filePath("lauf.txt"));
        if (thenAnswer) {
            thenAnswer();
        }
        Click("sbSave");
        return dir.filePath("lauf.wertung");
    }
    QString FirstRunKey() {
        const ProtocolStore& store = form->PanelProtokoll->Store();
        const auto runs = results::ExtractRuns(
            store.RowCount(), [&](int col, int row) { return store.CellView(col, row); });
        return runs.empty() ? QString() : runs.front().key;
    }

    QStringList told;
};

struct UnreadableCase {
    const char* name;
    std::function<QByteArray(const QString& folder)> bytes;
};

class UnreadableEventFileTest : public EventFileWiringTest,
                                public testing::WithParamInterface<UnreadableCase> {};

// The data a user had in a file this version cannot read (a newer one's,
// a damaged one, something else under the name) are still there after a
// save, under a dated name, and the save says where.
TEST_P(UnreadableEventFileTest, IsKeptAsideUnderADatedNameWhenTheProtocolIsSaved) {
    const QString file = dir.filePath("lauf.wertung");
    const QByteArray before = GetParam().bytes(dir.path());
    ASSERT_TRUE(Put(file, before));
    SaveWithPylon([this] { Acknowledge(); });

    const QString kept = dir.filePath("lauf (unlesbar 2026-05-01 09-05-07).wertung");
    EXPECT_EQ(Contents(kept), before);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("nicht überschrieben, sondern aufbewahrt"))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(kept)));
    const auto saved = results::ReadEventFile(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->runs.value(FirstRunKey()).pylons, 1);
    EXPECT_FALSE(form->PanelProtokoll->HasUnsavedChanges());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableEventFileTest,
    testing::Values(
        UnreadableCase{"NotSQLite",
                       [](const QString&) { return QByteArray("Nr;Name\r\n1;A\r\n"); }},
        UnreadableCase{"Truncated",
                       [](const QString& folder) {
                           const QString full = QDir(folder).filePath("voll.wertung");
                           results::EventData data;
                           for (int n = 1; n <= 3000; ++n) {
                               data.participants[n] = {QStringLiteral("T%1").arg(n), "A", "", ""};
                           }
                           results::WriteEventFile(full, data);
                           return Contents(full).left(16384);
                       }},
        UnreadableCase{"NewerVersion",
                       [](const QString& folder) {
                           const QString newer = QDir(folder).filePath("neu.wertung");
                           results::WriteEventFile(newer, {});
                           {
                               QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
                               db.setDatabaseName(newer);
                               db.open();
                               QSqlQuery("UPDATE info SET value = '99' WHERE key = 'version'", db);
                               db.close();
                           }
                           QSqlDatabase::removeDatabase("newer");
                           return Contents(newer);
                       }}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// A file from another event put under the protocol's name: shown, and
// nothing of it applied unless the operator says "Ja".
TEST_F(EventFileWiringTest, AnotherEventsFileIsAppliedOnlyOnJa) {
    const QString file = SaveWithPylon();
    const QString key = FirstRunKey();
    results::EventData foreign;
    foreign.participants[7] = {"Fremd", "Andere Klasse", "", ""};
    foreign.settings.rule = results::ScoringRule::SumOfN;
    results::ProtocolRun other;
    other.key = QStringLiteral("7|Fremd|14:00.00|0");
    ASSERT_TRUE(results::WriteEventFile(file, foreign, nullptr, results::ProtocolMarkOf({other})));

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Ja" : "Nein");
        asked.clear();
        ChooseFile(dir.filePath("lauf.txt"));
        Answer(yes);
        Click("sbLoad");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains("mit anderen Läufen gespeichert")) << asked[0].toStdString();
        EXPECT_EQ(Events().Data().participants.value(7).name, yes ? "Fremd" : "");
        EXPECT_EQ(Events().Data().runs.value(key).pylons, yes ? 0 : 1);
    }

    // Declined, it is not written over by the next save either.
    ChooseFile(dir.filePath("lauf.txt"));
    Answer(false);
    Click("sbLoad");
    const QByteArray declined = Contents(file);
    asked.clear();
    Events().SetRunEntry(key, {3, 0, results::RunStatus::Auto});
    ChooseFile(dir.filePath("lauf.txt"));
    Answer(true);  // replace lauf.txt
    Acknowledge();
    Click("sbSave");
    EXPECT_EQ(Contents(dir.filePath("lauf (nicht übernommen 2026-05-01 09-05-07).wertung")),
              declined);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("beim Laden nicht übernommen")) << told[0].toStdString();

    // Its own file is taken without a question.
    ChooseFile(dir.filePath("lauf.txt"));
    Click("sbLoad");
    EXPECT_EQ(asked, QStringList{"„lauf.txt“ ist bereits vorhanden. Ersetzen?"});
    EXPECT_EQ(Events().Data().runs.value(key).pylons, 3);
}

// Two programs on the same files: the second is told at load and asked
// before its save overwrites what the first keeps there.
TEST_F(EventFileWiringTest, ASecondProgramOnTheEventIsToldAndAskedBeforeItOverwrites) {
    const QString file = SaveWithPylon();
    const QByteArray firstSave = Contents(file);
    results::EventFileLock elsewhere;
    // This window holds the lock since its save; the other program waits.
    ASSERT_EQ(elsewhere.Take(file), results::EventFileLock::Outcome::HeldElsewhere);
    form->Results().Finish();  // this window ends: the lock goes with it
    ASSERT_EQ(elsewhere.Take(file), results::EventFileLock::Outcome::Held);

    Build();  // the next program, with the event open in the other one
    ChooseFile(dir.filePath("lauf.txt"));
    Acknowledge();
    Click("sbLoad");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("in einem anderen Programm geöffnet"));
    const QString key = FirstRunKey();
    EXPECT_EQ(Events().Data().runs.value(key).pylons, 1) << "read all the same";

    Events().SetRunEntry(key, {5, 0, results::RunStatus::Auto});
    ChooseFile(dir.filePath("lauf.txt"));
    Answer(true);  // replace lauf.txt
    Answer(false);
    Click("sbSave");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].contains("Überschreiben, was dort eingetragen wurde?"));
    EXPECT_EQ(Contents(file), firstSave) << "the other program's file stays";
    EXPECT_TRUE(form->PanelProtokoll->HasUnsavedChanges()) << "closing still asks";

    elsewhere.Release();
    asked.clear();
    ChooseFile(dir.filePath("lauf.txt"));
    Answer(true);  // replace lauf.txt
    Click("sbSave");
    EXPECT_EQ(asked, QStringList{"„lauf.txt“ ist bereits vorhanden. Ersetzen?"});
    EXPECT_EQ(results::ReadEventFile(file)->runs.value(key).pylons, 5);
}

struct EarlierSessionCase {
    const char* name;
    bool rowsSaved;  // the protocol had been saved: nothing is offered
};

class EarlierSessionTest : public EventFileWiringTest,
                           public testing::WithParamInterface<EarlierSessionCase> {};

// An earlier session's working file that cannot be read is kept aside with
// a word, whether its rows are offered back or had been saved.
TEST_P(EarlierSessionTest, AnUnreadableWorkingFileIsKeptAsideNotRemoved) {
    const QString folder = dir.filePath("state/pistavo");
    QString journalPath;
    {
        auto journal = ProtocolJournal::Open(folder);
        ASSERT_TRUE(journal);
        journal->Record(ProtocolChange::Appended({" Nr.:", "1", "Anna"}));
        if (GetParam().rowsSaved) {
            journal->Record(ProtocolChange::SavedMark());
        }
        ASSERT_TRUE(journal->Flush());
        journalPath = journal->FilePath();
    }  // ends as by a crash
    const QString file = results::EventFilePathBesideJournal(journalPath);
    ASSERT_TRUE(Put(file, "kein SQLite"));
    const QString kept = results::KeptEventFilePath(file);

    services.stateFolder = folder;
    if (!GetParam().rowsSaved) {
        Answer(true);
    }
    Acknowledge();
    Build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.Pending() == 0; }, 20000));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(Contents(kept), "kein SQLite");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("aufbewahrt")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(kept)));
}

INSTANTIATE_TEST_SUITE_P(Sessions, EarlierSessionTest,
                         testing::Values(EarlierSessionCase{"RowsSaved", true},
                                         EarlierSessionCase{"RowsOffered", false}),
                         [](const testing::TestParamInfo<EarlierSessionCase>& info) {
                             return info.param.name;
                         });

}  // namespace
