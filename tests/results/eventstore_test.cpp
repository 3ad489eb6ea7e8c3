#include "results/eventstore.h"

#include <QFile>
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
