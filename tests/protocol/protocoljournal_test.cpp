#include "protocol/protocoljournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

ProtocolRow R(const char* a, const char* b = "", const char* c = "") {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)};
}

std::vector<ProtocolRow> DataRows(const ProtocolStore& store) {
    return {store.Rows().begin() + 1, store.Rows().end()};
}

QByteArray Journal(const std::vector<ProtocolChange>& changes) {
    QByteArray bytes = JournalHeaderRecord(1);
    for (const ProtocolChange& change : changes) {
        bytes += EncodeJournalRecord(change);
    }
    return bytes;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every kind of change survives the file and replays to the store that
// making the changes directly gives; texts the file format itself uses
// (blanks, quotes, TAB, LF, non-ASCII) come back unchanged.
TEST(ProtocolJournal, ReplayGivesTheRowsTheChangesMade) {
    const std::vector<ProtocolChange> changes{
        ProtocolChange::Appended(R(" Nr.:", "7", "Zoë \"Blitz\"\tÄ\n;x")),
        ProtocolChange::Appended(R("Start:", "9:05.07")),
        ProtocolChange::Appended(R("0,05", "003,10", "58,1")),
        ProtocolChange::Appended(R("Stopp:", "006,20", "058,06")),
        ProtocolChange::Appended(R("-")),
        ProtocolChange::Deleted(2, 3),
        ProtocolChange::Inserted(2, {R("Start:", "9:05.07"), R("0,05", "003,10", "58,1")}),
        ProtocolChange::Deleted(5, 5),
        ProtocolChange::Appended(R(" ")),
    };
    ProtocolStore direct;
    for (const ProtocolChange& change : changes) {
        ASSERT_TRUE(ApplyProtocolChange(direct, change));
    }
    const JournalReplay replay = ReplayJournal(Journal(changes));
    EXPECT_TRUE(replay.valid);
    EXPECT_TRUE(replay.complete);
    EXPECT_EQ(replay.changes, static_cast<int>(changes.size()));
    EXPECT_EQ(replay.store.AllRows(), direct.AllRows());
    EXPECT_TRUE(replay.HasUnsavedRows());
}

struct SavedCase {
    const char* name;
    std::vector<ProtocolChange> changes;
    bool unsaved;
};

void PrintTo(const SavedCase& c, std::ostream* os) {
    *os << c.name;
}

class JournalSavedState : public ::testing::TestWithParam<SavedCase> {};

TEST_P(JournalSavedState, OnlyRowsNoFileHoldsAreOffered) {
    EXPECT_EQ(ReplayJournal(Journal(GetParam().changes)).HasUnsavedRows(), GetParam().unsaved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalSavedState,
    ::testing::Values(
        SavedCase{"Nothing", {}, false},
        SavedCase{"Appended", {ProtocolChange::Appended(R(" Nr.:", "1", "A"))}, true},
        SavedCase{"Saved",
                  {ProtocolChange::Appended(R(" Nr.:", "1", "A")), ProtocolChange::SavedMark()},
                  false},
        SavedCase{"AppendedAfterSave",
                  {ProtocolChange::Appended(R(" Nr.:", "1", "A")), ProtocolChange::SavedMark(),
                   ProtocolChange::Appended(R("Start:"))},
                  true},
        SavedCase{"Loaded", {ProtocolChange::Replaced({R("a"), R("b")})}, false},
        SavedCase{"Cleared",
                  {ProtocolChange::Appended(R(" Nr.:", "1", "A")), ProtocolChange::Cleared()},
                  false},
        SavedCase{"DeletedAfterLoad",
                  {ProtocolChange::Replaced({R("a"), R("b")}), ProtocolChange::Deleted(1, 1)},
                  true},
        SavedCase{"RestoredAtStart", {ProtocolChange::Inserted(1, {R("a")})}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A crash leaves the last line cut short, a damaged disk block garbles one:
// the replay keeps every change before it and nothing after.
TEST(ProtocolJournal, ATornOrDamagedLineEndsTheReplayThere) {
    const QByteArray good =
        Journal({ProtocolChange::Appended(R("a")), ProtocolChange::Appended(R("b"))});
    const QByteArray third = EncodeJournalRecord(ProtocolChange::Appended(R("c")));
    const QByteArray fourth = EncodeJournalRecord(ProtocolChange::Appended(R("d")));
    QByteArray flipped = third;
    flipped[3] = flipped[3] ^ 0x01;
    const std::vector<QByteArray> cases{
        good + third.left(third.size() - 1),  // no line end yet
        good + third.left(5),
        good + flipped + fourth,  // checksum does not match
        good + "\n" + fourth,     // an empty line
        good + EncodeJournalRecord(ProtocolChange::Deleted(9, 12)) + fourth,  // no such rows
    };
    for (const QByteArray& bytes : cases) {
        const JournalReplay replay = ReplayJournal(bytes);
        EXPECT_TRUE(replay.valid);
        EXPECT_FALSE(replay.complete);
        EXPECT_EQ(replay.changes, 2);
        EXPECT_EQ(DataRows(replay.store), (std::vector<ProtocolRow>{R("a"), R("b")}));
    }
    EXPECT_FALSE(ReplayJournal("not a journal\n").valid);
    EXPECT_FALSE(ReplayJournal({}).valid);
}

class JournalFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Folder() const { return dir.filePath(QStringLiteral("state/pistavo")); }
    QTemporaryDir dir;
};

TEST_F(JournalFolderTest, RecordsReachTheFileAndAnOrderlyEndRemovesIt) {
    QString error;
    auto journal = ProtocolJournal::Open(Folder(), &error);
    ASSERT_NE(journal, nullptr) << error.toStdString();
    EXPECT_TRUE(journal->FilePath().startsWith(Folder() + "/session-"));
    for (int i = 0; i < 200; ++i) {
        journal->Record(ProtocolChange::Appended(R("Runde", QByteArray::number(i).constData())));
    }
    ASSERT_TRUE(journal->Flush());
    const JournalReplay replay = ReplayJournal(ReadFile(journal->FilePath()));
    EXPECT_TRUE(replay.complete);
    EXPECT_EQ(replay.changes, 200);
    EXPECT_EQ(replay.store.Cell(1, 200), "199");

    // The running program's journal is no orphan.
    EXPECT_TRUE(OrphanJournal::Find(Folder()).empty());

    EXPECT_TRUE(journal->Close(false));
    EXPECT_TRUE(Entries(Folder()).isEmpty());
}

TEST_F(JournalFolderTest, AJournalLeftOpenIsOfferedAndCanBeKeptAsideOrRemoved) {
    QString first;
    QString second;
    {
        auto a = ProtocolJournal::Open(Folder());
        auto b = ProtocolJournal::Open(Folder());
        ASSERT_TRUE(a && b);
        ASSERT_NE(a->FilePath(), b->FilePath()) << "two programs, two journals";
        a->Record(ProtocolChange::Appended(R(" Nr.:", "1", "A")));
        b->Record(ProtocolChange::Appended(R(" Nr.:", "2", "B")));
        first = a->FilePath();
        second = b->FilePath();
    }  // destroyed without Close(): as after a crash, the files stay
    auto orphans = OrphanJournal::Find(Folder());
    ASSERT_EQ(orphans.size(), 2u);
    EXPECT_TRUE(OrphanJournal::Find(Folder()).empty()) << "held while being offered";
    for (OrphanJournal& orphan : orphans) {
        EXPECT_TRUE(orphan.Replay().HasUnsavedRows());
    }
    ASSERT_TRUE(orphans[0].KeepAside());
    ASSERT_TRUE(orphans[1].Remove());
    const QStringList left = Entries(Folder());
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith("kept-")) << left[0].toStdString();
    EXPECT_TRUE(OrphanJournal::Find(Folder()).empty()) << "a kept journal is not offered again";
}

TEST_F(JournalFolderTest, ClosingWithUnsavedRowsKeepsTheJournalAside) {
    auto journal = ProtocolJournal::Open(Folder());
    ASSERT_NE(journal, nullptr);
    journal->Record(ProtocolChange::Appended(R(" Nr.:", "1", "A")));
    EXPECT_TRUE(journal->Close(true));
    const QStringList left = Entries(Folder());
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith("kept-"));
    EXPECT_TRUE(ReplayJournal(ReadFile(QDir(Folder()).filePath(left[0]))).HasUnsavedRows());
}

TEST_F(JournalFolderTest, AFolderThatCannotBeCreatedIsReportedInGerman) {
    QFile blocker(dir.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    QString error;
    EXPECT_EQ(ProtocolJournal::Open(Folder(), &error), nullptr);
    EXPECT_TRUE(error.startsWith(Folder())) << error.toStdString();
}

// A full disk: the file size limit stands in for it. The failure is
// reported once, nothing torn stays in the file, and the changes are written
// when there is room again.
TEST_F(JournalFolderTest, AFullDiskIsReportedAndTheChangesWaitForRoom) {
    auto journal = ProtocolJournal::Open(Folder());
    ASSERT_NE(journal, nullptr);
    QStringList reasons;
    journal->OnWriteFailed = [&](ProtocolJournal&, const QString& reason) { reasons << reason; };
    journal->Record(ProtocolChange::Appended(R(" Nr.:", "1", "A")));
    ASSERT_TRUE(journal->Flush());
    const qint64 before = QFileInfo(journal->FilePath()).size();

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(before + 40);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    journal->Record(ProtocolChange::Appended(R("Start:", "9:05.07", "ein langer Text")));
    journal->Record(ProtocolChange::Appended(R("Stopp:", "006,20", "058,06")));
    const bool written = journal->Flush();
    journal->Record(ProtocolChange::Appended(R("-")));
    const bool writtenLater = journal->Flush();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(writtenLater);
    EXPECT_EQ(QFileInfo(journal->FilePath()).size(), before) << "no torn line left behind";
    QCoreApplication::processEvents();
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_EQ(reasons[0], "Auf dem Datenträger ist kein Platz mehr.");

    ASSERT_TRUE(journal->Flush());
    const JournalReplay replay = ReplayJournal(ReadFile(journal->FilePath()));
    EXPECT_TRUE(replay.complete);
    EXPECT_EQ(
        DataRows(replay.store),
        (std::vector<ProtocolRow>{R(" Nr.:", "1", "A"), R("Start:", "9:05.07", "ein langer Text"),
                                  R("Stopp:", "006,20", "058,06"), R("-")}));
}

TEST(ProtocolJournal, KeptNamesNeverReplaceAnEarlierOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session-2026-05-01_09-05-07-42.journal");
    EXPECT_EQ(KeptJournalPath(path), dir.filePath("kept-2026-05-01_09-05-07-42.journal"));
    QFile taken(dir.filePath("kept-2026-05-01_09-05-07-42.journal"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(KeptJournalPath(path), dir.filePath("kept-2026-05-01_09-05-07-42-1.journal"));
}

TEST(ProtocolJournal, StateFolderFollowsXdg) {
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(DefaultJournalFolder(), "/srv/state/pistavo");
    qputenv("XDG_STATE_HOME", "relative/ignored");
    EXPECT_EQ(DefaultJournalFolder(), QDir::homePath() + "/.local/state/pistavo");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(DefaultJournalFolder(), QDir::homePath() + "/.local/state/pistavo");
    if (!old.isNull()) {
        qputenv("XDG_STATE_HOME", old);
    }
}

}  // namespace
