#include "protocol/protocoljournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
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

// Texts that a text format easily loses or bends: a leading byte-order
// mark (a JSON reader drops it), a row of only such cells (it came back
// empty, and the next append took its place), the format's own escapes
// written literally, lone surrogates, characters beyond the BMP, controls.
// Each goes through every kind of record that carries rows.
TEST(ProtocolJournal, EveryTextComesBackExactly) {
    const QString bom(QChar(0xFEFF));
    const std::vector<ProtocolRow> texts{
        {bom + "7", bom, bom + bom},
        {bom, bom, bom},
        {"\\t\\n\\\\", "\\u0041", "a\\"},
        {QString(QChar(0xD800)), QString(QChar(0xDC00)) + "x", QString(QChar(0xDBFF))},
        {QString::fromUcs4(U"\U0001F3C1 Ziel"), QString(QChar(0)) + "\x01\x7f", "\r\n\t"},
        {"", " ", "Zoë;\"Ä\""},
    };
    // Enough rows for a change that the worker encodes.
    std::vector<ProtocolRow> many;
    while (many.size() < kJournalBulkRows + 10) {
        many.insert(many.end(), texts.begin(), texts.end());
    }
    auto loaded = std::make_shared<ProtocolStore>();
    loaded->ReplaceDataRows(many);

    std::vector<ProtocolChange> changes;
    for (const ProtocolRow& row : texts) {
        changes.push_back(ProtocolChange::Appended(row));
    }
    changes.push_back(ProtocolChange::Appended(R("nach der leeren Zeile")));
    changes.push_back(ProtocolChange::Inserted(2, many));
    changes.push_back(ProtocolChange::Inserted(1, texts));
    ProtocolStore direct;
    for (const ProtocolChange& change : changes) {
        ASSERT_TRUE(ApplyProtocolChange(direct, change));
    }
    const JournalReplay replay = ReplayJournal(Journal(changes));
    EXPECT_TRUE(replay.complete);
    EXPECT_EQ(replay.changes, static_cast<int>(changes.size()));
    EXPECT_EQ(replay.store.AllRows(), direct.AllRows());
    // A row of marks is a row, not an empty one that the next append fills.
    std::vector<ProtocolRow> appended = texts;
    appended.push_back(R("nach der leeren Zeile"));
    EXPECT_EQ(DataRows(ReplayJournal(Journal({changes.begin(), changes.begin() + 7})).store),
              appended);

    for (const ProtocolChange& load :
         {ProtocolChange::Loaded(loaded), ProtocolChange::Replaced(texts)}) {
        const JournalReplay again = ReplayJournal(Journal({load}));
        EXPECT_TRUE(again.complete);
        EXPECT_EQ(DataRows(again.store), load.source ? many : texts);
        EXPECT_FALSE(again.HasUnsavedRows()) << "loaded rows are in their file";
    }
}

// Journals written before this format (compact JSON records) are still
// replayed, so an update never loses the rows of a crashed session.
TEST(ProtocolJournal, AnEarlierVersionsJournalIsStillReplayed) {
    QByteArray bytes;
    for (const char* json :
         {R"(["J",1,4711])", R"(["A",[" Nr.:","7","Zoë"]])", R"(["A",["Start:","9:05.07",""]])",
          R"(["R",[["a","b","c"]]])", R"(["A",["-","",""]])", R"(["D",2,2])",
          R"(["I",1,[["x","y","z"]]])"}) {
        const QByteArray line(json);
        bytes += line + ' ' + QByteArray::number(Crc32(line), 16).rightJustified(8, '0') + '\n';
    }
    const JournalReplay replay = ReplayJournal(bytes);
    EXPECT_TRUE(replay.valid);
    EXPECT_TRUE(replay.complete);
    EXPECT_EQ(replay.changes, 6);
    EXPECT_EQ(DataRows(replay.store),
              (std::vector<ProtocolRow>{R("x", "y", "z"), R("a", "b", "c")}));
    EXPECT_TRUE(replay.HasUnsavedRows());
}

// A loaded file is written by the worker a row a line, never as one record
// the size of the file; a change made right after it follows it in the
// file; a load cut short by a crash replays to the protocol before it.
TEST(ProtocolJournal, ALoadIsWrittenInRowsAndTheChangesAfterItFollow) {
    QTemporaryDir dir;
    auto journal = ProtocolJournal::Open(dir.filePath("state"));
    ASSERT_NE(journal, nullptr);
    std::vector<ProtocolRow> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back(R(" Nr.:", QByteArray::number(i).constData(), "Teilnehmer"));
    }
    auto loaded = std::make_shared<ProtocolStore>();
    loaded->ReplaceDataRows(rows);
    journal->Record(ProtocolChange::Appended(R("vorher")));
    journal->Record(ProtocolChange::Loaded(loaded));
    journal->Record(ProtocolChange::Appended(R("danach")));
    ASSERT_TRUE(journal->Flush());
    const QByteArray bytes = ReadFile(journal->FilePath());

    std::vector<ProtocolRow> expected = rows;
    expected.push_back(R("danach"));
    const JournalReplay replay = ReplayJournal(bytes);
    EXPECT_TRUE(replay.complete);
    EXPECT_EQ(replay.changes, 3);
    EXPECT_EQ(DataRows(replay.store), expected);
    qsizetype longest = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        longest = std::max(longest, line.size());
    }
    EXPECT_LT(longest, 100);

    const qsizetype loadStart = bytes.indexOf("\nR\t") + 1;
    for (const qsizetype cut : {loadStart + 3, bytes.size() / 2, bytes.lastIndexOf("\nr\t") + 2}) {
        const JournalReplay torn = ReplayJournal(bytes.left(cut));
        EXPECT_FALSE(torn.complete);
        EXPECT_EQ(torn.changes, 1);
        EXPECT_EQ(torn.used, loadStart);
        EXPECT_EQ(DataRows(torn.store), std::vector<ProtocolRow>{R("vorher")});
    }
    journal->Close(false);
}

// The checksum is the CRC-32 of zip and PNG, so any tool can check a
// journal by hand; lengths around the eight-byte steps included.
TEST(ProtocolJournal, TheChecksumIsTheCommonCrc32) {
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("J\t2\t4711 and some more bytes to pass eight"), 0xD196D35Eu);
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
