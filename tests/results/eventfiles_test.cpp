// Event files under faults: what a killed write leaves is rolled back when
// the file is read, a file that cannot be read is never written over or
// removed, what goes aside keeps its journal, leftovers of killed saves are
// cleared, and a second program on the same event meets the lock.
#include "results/eventfiles.h"
#include "results/eventconnection.h"
#include "results/eventstore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace results;

namespace {

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

EventData Participants(int count) {
    EventData data;
    for (int n = 1; n <= count; ++n) {
        data.participants[n] = {QStringLiteral("Teilnehmer %1").arg(n), "A", "", ""};
    }
    data.runs["1|Teilnehmer 1|9:00.00|0"] = {2, 0, RunStatus::Auto};
    return data;
}

// Copies path to copy as a write killed inside its commit leaves it: the
// file with pages of the unfinished change already in it, and beside it the
// rollback journal holding what those pages were.
void MakeKilledWrite(const QString& path, const QString& copy) {
    const QString name = QStringLiteral("killed-write");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA cache_size = 10"));  // spills the change into the file
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(q.exec("UPDATE participants SET name = name || ' halb geschrieben'"));
        ASSERT_TRUE(QFile::copy(path + "-journal", copy + "-journal"));
        ASSERT_TRUE(QFile::copy(path, copy));
        db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(EventFileFaults, AKilledWriteIsRolledBackWhenTheFileIsRead) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.wertung");
    const QString killed = dir.filePath("session-1-2.wertung");
    ASSERT_TRUE(WriteEventFile(saved, Participants(2000)));
    MakeKilledWrite(saved, killed);
    // The fixture is what it claims: without its journal the file holds the
    // half-written change.
    const QString torn = dir.filePath("torn.wertung");
    ASSERT_TRUE(QFile::copy(killed, torn));
    const auto tornData = ReadEventFile(torn);
    ASSERT_TRUE(!tornData || *tornData != Participants(2000));

    QString error;
    const auto read = ReadEventFile(killed, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, Participants(2000));
    EXPECT_FALSE(QFile::exists(killed + "-journal")) << "rolled back and done";

    // The working file at the next start likewise.
    MakeKilledWrite(saved, dir.filePath("work.wertung"));
    auto store = EventStore::Open(dir.filePath("work.wertung"), &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_EQ(store->Data(), Participants(2000));
}

// A file that may not be written (read-only medium, another user's) is
// recovered in a copy; the file and its journal stay as they are.
TEST(EventFileFaults, AKilledWriteInAFileThatMayNotBeWrittenIsReadFromACopy) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.wertung");
    const QString killed = dir.filePath("cd.wertung");
    ASSERT_TRUE(WriteEventFile(saved, Participants(2000)));
    MakeKilledWrite(saved, killed);
    const QByteArray file = Contents(killed);
    const QByteArray journal = Contents(killed + "-journal");
    {
        ReadingConnection c(killed, false);
        ASSERT_TRUE(c->IsOpen());
        QSqlQuery q(c->Db());
        ASSERT_TRUE(
            q.exec("SELECT count(*), sum(name LIKE '%halb geschrieben') FROM participants"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2000);
        EXPECT_EQ(q.value(1).toInt(), 0) << "the half-written change is rolled back";
    }
    EXPECT_EQ(Contents(killed), file);
    EXPECT_EQ(Contents(killed + "-journal"), journal);
}

TEST(EventFileFaults, AFileThatCannotBeReadIsLeftAsItIs) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;  // part of the German reason
    };
    QByteArray truncated = [&] {
        const QString full = dir.filePath("full.wertung");
        EXPECT_TRUE(WriteEventFile(full, Participants(3000)));
        return Contents(full).left(20000);
    }();
    const Case cases[] = {
        {"text", "Nr\tName\r\n1\tAnna\r\n", "keine Wertungsdatei"},
        {"truncated", truncated, "keine Wertungsdatei"},
        {"too large", QByteArray(kMaxEventFileBytes + 1, 'x'), "zu groß"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.wertung").arg(c.name));
        Put(path, c.bytes);
        QString error;
        EXPECT_FALSE(ReadEventFile(path, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_FALSE(EventStore::Open(path, &error)) << "never started over empty";
        EXPECT_EQ(Contents(path), c.bytes);
    }
}

TEST(EventFileFaults, KeptAsideUnderNamesOfTheirOwnWithTheirJournal) {
    QTemporaryDir dir;
    const QString session = dir.filePath("session-2026-12-13_09-30-00-77.wertung");
    EXPECT_EQ(QFileInfo(KeptEventFilePath(session)).fileName(),
              "kept-2026-12-13_09-30-00-77.wertung");
    Put(dir.filePath("kept-2026-12-13_09-30-00-77.wertung"), "x");
    EXPECT_EQ(QFileInfo(KeptEventFilePath(session)).fileName(),
              "kept-2026-12-13_09-30-00-77-1.wertung");

    const QDateTime now(QDate(2026, 12, 13), QTime(9, 30, 5));
    const QString lauf = dir.filePath("Lauf 1.wertung");
    EXPECT_EQ(QFileInfo(DatedEventFilePath(lauf, "unlesbar", now)).fileName(),
              "Lauf 1 (unlesbar 2026-12-13 09-30-05).wertung");
    Put(dir.filePath("Lauf 1 (unlesbar 2026-12-13 09-30-05).wertung"), "x");
    EXPECT_EQ(QFileInfo(DatedEventFilePath(lauf, "unlesbar", now)).fileName(),
              "Lauf 1 (unlesbar 2026-12-13 09-30-05)-1.wertung");

    // A file moves with its journal, so the kept pair still reads whole.
    const QString saved = dir.filePath("saved.wertung");
    ASSERT_TRUE(WriteEventFile(saved, Participants(2000)));
    MakeKilledWrite(saved, session);
    const QString kept = KeptEventFilePath(session);
    ASSERT_TRUE(MoveEventFile(session, kept));
    EXPECT_FALSE(QFile::exists(session + "-journal"));
    EXPECT_EQ(ReadEventFile(kept), Participants(2000));

    ASSERT_TRUE(RemoveEventFile(saved));
    EXPECT_FALSE(QFile::exists(saved));
}

TEST(EventFileFaults, JournalsOfKilledWritesAreSettled) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.wertung");
    ASSERT_TRUE(WriteEventFile(saved, Participants(2000)));
    MakeKilledWrite(saved, dir.filePath("kept-1.wertung"));  // kept aside, journal with it
    Put(dir.filePath("session-2.wertung-journal"), "its file was removed");
    Put(dir.filePath("protocol.journal"), "not an event file's");

    EXPECT_EQ(SettleEventJournals(dir.path()), 2);
    EXPECT_EQ(QDir(dir.path()).entryList({"*-journal"}, QDir::Files), QStringList());
    EXPECT_TRUE(QFile::exists(dir.filePath("protocol.journal")));
    EXPECT_EQ(ReadEventFile(dir.filePath("kept-1.wertung")), Participants(2000));
}

TEST(EventFileFaults, FoldersOfKilledSavesGoAndARunningSaveStays) {
    QTemporaryDir temp;
    const QString killed = temp.filePath("pistavo-wertung-Ab12Cd");
    const QString running = temp.filePath("pistavo-wertung-Ef34Gh");
    for (const QString& folder : {killed, running, temp.filePath("pistavo-wertung-other")}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        Put(QDir(folder).filePath("event.wertung"), "x");
    }
    const int lock = LockEventSaveFolder(running);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(RemoveInterruptedEventSaves(temp.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("pistavo-wertung-other")));
    ::close(lock);
    EXPECT_EQ(RemoveInterruptedEventSaves(temp.path()), 1);

    // A save leaves nothing in the temporary folder.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    ASSERT_TRUE(WriteEventFile(temp.filePath("Lauf.wertung"), Participants(3)));
    qputenv("TMPDIR", tmpdir);
    EXPECT_EQ(QDir(temp.path()).entryList({"pistavo-*"}, QDir::AllEntries),
              QStringList{"pistavo-wertung-other"});
}

TEST(EventFileFaults, ASecondProgramMeetsTheLockUntilTheFirstLetsGo) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Lauf.wertung");
    EventFileLock first;
    EventFileLock second;
    EXPECT_EQ(first.Take(file), EventFileLock::Outcome::Held);
    EXPECT_EQ(first.Take(file), EventFileLock::Outcome::Held) << "held already";
    EXPECT_EQ(second.Take(file), EventFileLock::Outcome::HeldElsewhere);
    EXPECT_EQ(second.Path(), QString());

    // Another event lets this one go, lock file and all.
    EXPECT_EQ(first.Take(dir.filePath("Anderer.wertung")), EventFileLock::Outcome::Held);
    EXPECT_FALSE(QFile::exists(file + ".lock"));
    EXPECT_EQ(second.Take(file), EventFileLock::Outcome::Held);
    EXPECT_EQ(first.Take(dir.filePath("fehlt/Lauf.wertung")), EventFileLock::Outcome::NotPossible);
}

TEST(EventFileFaults, TheFileRecordsTheRunsOfItsProtocol) {
    const auto run = [](const char* key) {
        ProtocolRun r;
        r.key = QString::fromUtf8(key);
        return r;
    };
    const QString mark = ProtocolMarkOf({run("1|Anna|9:00.00|0"), run("2|Ben|9:01.00|0")});
    EXPECT_EQ(mark, ProtocolMarkOf({run("2|Ben|9:01.00|0"), run("1|Anna|9:00.00|0")}));
    EXPECT_NE(mark, ProtocolMarkOf({run("1|Anna|9:00.00|0")}));

    QTemporaryDir dir;
    const QString path = dir.filePath("Lauf.wertung");
    ASSERT_TRUE(WriteEventFile(path, Participants(3), nullptr, mark));
    QString read;
    ASSERT_TRUE(ReadEventFile(path, nullptr, &read));
    EXPECT_EQ(read, mark);
    ASSERT_TRUE(WriteEventFile(path, Participants(3)));  // as older versions wrote it
    ASSERT_TRUE(ReadEventFile(path, nullptr, &read));
    EXPECT_EQ(read, QString());
}

}  // namespace
