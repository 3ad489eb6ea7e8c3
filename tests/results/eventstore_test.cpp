#include "results/eventstore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace results;

namespace {

EventData Sample() {
    EventData data;
    data.settings.rule = ScoringRule::BestNOfM;
    data.settings.n = 2;
    data.settings.m = 4;
    data.settings.trainingRuns = 1;
    data.settings.pylonMs = 2500;
    data.settings.gateMs = 10000;
    data.participants[7] = {QStringLiteral("Jörg \"Blitz\" Groß"), "A", "Golf; GTI", "MSC"};
    // Text that would change a statement if it were pasted into the SQL.
    data.participants[8] = {"x'); DROP TABLE runs; --", "B", "", ""};
    data.runs["7|Jörg|9:00.00|0"] = {2, 1, RunStatus::Auto};
    data.runs["8|x|9:01.00|0"] = {0, 0, RunStatus::NotFinished};
    data.mergedInto["C"] = "B";
    data.title = {QStringLiteral("Winterslalom \"Groß\""), QDate(2026, 12, 13), "Hahnweide"};
    data.classPerPage = true;
    return data;
}

TEST(EventFile, WritesAndReadsEverythingBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lauf.wertung");
    QString error;
    ASSERT_TRUE(WriteEventFile(path, Sample(), &error)) << error.toStdString();
    const auto read = ReadEventFile(path, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, Sample());
    EXPECT_FALSE(EventFileUnsaved(path));

    // Replacing keeps only the new data.
    EventData other;
    other.participants[1] = {"Neu", "", "", ""};
    ASSERT_TRUE(WriteEventFile(path, other, &error));
    EXPECT_EQ(*ReadEventFile(path), other);
}

TEST(EventFile, NamesTheFileBesideTheProtocol) {
    EXPECT_EQ(EventFilePathFor("/tmp/x/Lauf 1.txt"), "/tmp/x/Lauf 1.wertung");
    EXPECT_EQ(EventFilePathFor("/tmp/x/Lauf 1.csv"), "/tmp/x/Lauf 1.wertung");
    EXPECT_EQ(EventFilePathFor("/tmp/x/2026-12-13-09-30.txt"), "/tmp/x/2026-12-13-09-30.wertung");
    EXPECT_EQ(EventFilePathBesideJournal("/s/session-1-2.journal"), "/s/session-1-2.wertung");
}

TEST(EventFile, SomethingElseIsReportedInGerman) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kaputt.wertung");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Nr\tName\r\n1\tAnna\r\n");
    file.close();
    QString error;
    EXPECT_FALSE(ReadEventFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadEventFile(dir.filePath("fehlt.wertung"), &error));
    EXPECT_EQ(error, "Die Datei ist nicht vorhanden.");
}

TEST(EventStore, EveryChangeIsOnTheDiskAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session-1-2.wertung");
    {
        auto store = EventStore::Open(path);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->Unsaved());
        store->SetRunEntry("1|A|9:00.00|0", {1, 0, RunStatus::Auto});
        store->SetParticipant(1, {"A", "Klasse 1", "", ""});
        EventSettings s;
        s.rule = ScoringRule::SumOfN;
        store->SetSettings(s);
        store->SetMerge("Klasse 2", "Klasse 1");
        store->SetTitle({"Clubslalom", QDate(2026, 12, 13), "Hahnweide"});
        store->SetClassPerPage(true);
        EXPECT_TRUE(store->Unsaved());
        // No Finish(): the program ends here as by a crash.
    }
    EXPECT_TRUE(EventFileUnsaved(path));
    auto again = EventStore::Open(path);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Unsaved());
    EXPECT_EQ(again->Data().runs.value("1|A|9:00.00|0").pylons, 1);
    EXPECT_EQ(again->Data().participants.value(1).className, "Klasse 1");
    EXPECT_EQ(again->Data().settings.rule, ScoringRule::SumOfN);
    EXPECT_EQ(again->Data().mergedInto.value("Klasse 2"), "Klasse 1");
    EXPECT_EQ(again->Data().title, (EventTitle{"Clubslalom", QDate(2026, 12, 13), "Hahnweide"}));
    EXPECT_TRUE(again->Data().classPerPage);

    // An entry set back to nothing leaves the file too.
    again->SetRunEntry("1|A|9:00.00|0", {});
    EXPECT_TRUE(ReadEventFile(path)->runs.isEmpty());
}

TEST(EventStore, FinishKeepsOnlyUnsavedData) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("a.wertung");
    const QString unsaved = dir.filePath("b.wertung");
    auto a = EventStore::Open(saved);
    auto b = EventStore::Open(unsaved);
    a->SetParticipant(1, {"A", "", "", ""});
    b->SetParticipant(1, {"B", "", "", ""});
    a->MarkSaved();
    EXPECT_FALSE(EventFileUnsaved(saved));
    a->Finish();
    b->Finish();
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_TRUE(QFile::exists(unsaved));
}

TEST(EventStore, MergeKeepsNoChainsAndRestoredDataFillGaps) {
    auto store = EventStore::Open(QString());  // memory only
    store->SetMerge("C", "B");
    store->SetMerge("B", "A");
    EXPECT_EQ(store->Data().mergedInto.value("C"), "A");
    EXPECT_EQ(store->Data().mergedInto.value("B"), "A");
    store->SetMerge("B", "");
    EXPECT_FALSE(store->Data().mergedInto.contains("B"));

    store->SetRunEntry("k1", {1, 0, RunStatus::Auto});
    EventData earlier;
    earlier.runs["k1"] = {5, 5, RunStatus::Auto};  // this session's entry wins
    earlier.runs["k0"] = {0, 1, RunStatus::Auto};
    earlier.settings.rule = ScoringRule::SumOfN;
    earlier.title.name = "Clubslalom";  // this session has none yet
    store->MergeFrom(earlier);
    EXPECT_EQ(store->Data().title.name, "Clubslalom");
    EXPECT_EQ(store->Data().runs.value("k1").pylons, 1);
    EXPECT_EQ(store->Data().runs.value("k0").gates, 1);
    EXPECT_EQ(store->Data().settings.rule, ScoringRule::SumOfN);
}

TEST(EventStore, AFailedWriteIsReportedOnceAndTheDataStay) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.wertung");
    auto store = EventStore::Open(path);
    ASSERT_TRUE(store);
    store->SetRunEntry("k0", {1, 0, RunStatus::Auto});  // the file is made
    int reports = 0;
    store->OnWriteFailed = [&](EventStore&, const QString& reason) {
        ++reports;
        EXPECT_TRUE(reason.startsWith("Die Wertungsdaten können nicht gesichert werden"));
    };
    // The folder goes away under the program.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(dir.remove());
    store->SetRunEntry("k", {1, 0, RunStatus::Auto});
    store->SetRunEntry("k2", {2, 0, RunStatus::Auto});
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(store->Data().runs.size(), 3);
}

}  // namespace

namespace {

// The order a session meets: a start list first, then the settings and the
// entries; each one on the disk before the next.
TEST(EventStore, AStartListThenSettingsAndEntriesAllReachTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session-9.wertung");
    auto store = EventStore::Open(path);
    ASSERT_TRUE(store);
    EXPECT_FALSE(QFile::exists(path)) << "made with the first change";
    // Texts that were never set (null, not just empty) are stored as empty.
    store->SetParticipants({{1, {"Anna", "A", QString(), QString()}}, {3, {"Cleo", "B", {}, {}}}});
    EventSettings s;
    s.rule = ScoringRule::SumOfN;
    store->SetSettings(s);
    store->SetRunEntry("1|Anna|9:00.00|0", {1, 0, RunStatus::Auto});
    store->SetRunEntry("2|Ben|9:01.00|0", {0, 0, RunStatus::NotFinished});
    const auto read = ReadEventFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, store->Data());
    EXPECT_TRUE(EventFileUnsaved(path));
}

}  // namespace

namespace {

// A driver's status and first round go to the disk with each change, come
// back after a kill and in a saved copy; a file of the version before them
// still reads, and a newer one is refused.
TEST(EventStore, DriverEntriesAreKeptAndOlderFilesStillRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session-3.wertung");
    {
        auto store = EventStore::Open(path);
        ASSERT_TRUE(store);
        store->SetDriver(4, {DriverStatus::Disqualified, 1});
        store->SetDriver(27, {DriverStatus::None, 3});
        store->SetDriver(5, {DriverStatus::NotStarted, 1});
        store->SetDriver(5, {});  // set back: gone from the file too
        // No Finish(): ended as by a kill.
    }
    auto again = EventStore::Open(path);
    ASSERT_TRUE(again);
    const QMap<int, DriverEntry> expected{{4, {DriverStatus::Disqualified, 1}},
                                          {27, {DriverStatus::None, 3}}};
    EXPECT_EQ(again->Data().drivers, expected);
    const QString copy = dir.filePath("Lauf.wertung");
    ASSERT_TRUE(WriteEventFile(copy, again->Data()));
    EXPECT_EQ(ReadEventFile(copy)->drivers, expected);
    // A participant taken out of the lists leaves the file with his entry.
    again->SetParticipant(27, {"Nachgemeldet", "", "", ""});
    again->RemoveParticipant(27);
    EXPECT_FALSE(ReadEventFile(path)->participants.contains(27));
    EXPECT_FALSE(ReadEventFile(path)->drivers.contains(27));

    // A file as the version before wrote it: no drivers table.
    const QString old = dir.filePath("alt.wertung");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
        db.setDatabaseName(old);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"CREATE TABLE info (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
              "CREATE TABLE participants (number INTEGER PRIMARY KEY, name TEXT NOT NULL, "
              "class TEXT NOT NULL, car TEXT NOT NULL, club TEXT NOT NULL)",
              "CREATE TABLE runs (key TEXT PRIMARY KEY, pylons INTEGER NOT NULL, gates INTEGER "
              "NOT NULL, status TEXT NOT NULL)",
              "CREATE TABLE merges (class TEXT PRIMARY KEY, target TEXT NOT NULL)",
              "INSERT INTO info VALUES ('version', '1')",
              "INSERT INTO participants VALUES (1, 'Anna', 'A', '', '')"}) {
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    QString error;
    const auto read = ReadEventFile(old, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->participants.value(1).name, "Anna");
    EXPECT_TRUE(read->drivers.isEmpty());
    // Opened as the working file it gains the table, and a status is kept.
    {
        auto store = EventStore::Open(old, &error);
        ASSERT_TRUE(store) << error.toStdString();
        store->SetDriver(1, {DriverStatus::NotStarted, 1});
    }
    EXPECT_EQ(ReadEventFile(old)->drivers.value(1).status, DriverStatus::NotStarted);

    // A later version's file is not read as if it were ours.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "newer");
        db.setDatabaseName(old);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("UPDATE info SET value = '99' WHERE key = 'version'"));
        db.close();
    }
    QSqlDatabase::removeDatabase("newer");
    EXPECT_FALSE(ReadEventFile(old, &error));
    EXPECT_EQ(error, "Die Wertungsdatei stammt von einer neueren Programmversion.");
}

}  // namespace
