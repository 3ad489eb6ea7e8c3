// The settings store kept in a text file: reading, writing, sharing the file
// with other programs, and what stands at its place when it is no file.
#include "platform/settings/registry.h"
#include "registrytestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <thread>

using namespace platform;

namespace {

class FileRegistryTest : public ::testing::Test {
  protected:
    QString File() const { return dir_.filePath("cfg/HKEY_CURRENT_USER.reg"); }
    QStringList Leftovers() const {
        return QDir(dir_.filePath("cfg")).entryList(QDir::Files | QDir::Hidden);
    }
    QTemporaryDir dir_;
};

TEST_F(FileRegistryTest, OpeningWithoutCreateFindsNothingAndWritesNothing) {
    FileRegistry reg(File());
    EXPECT_EQ(reg.OpenKey("\\Software\\pistavo", false), nullptr);
    EXPECT_FALSE(QFile::exists(File()));
}

TEST_F(FileRegistryTest, ValuesWrittenByOneStoreAreReadByAnother) {
    {
        FileRegistry reg(File());
        auto key = reg.OpenKey("\\Software\\pistavo", true);
        ASSERT_NE(key, nullptr);
        key->WriteValue("Port", RegValue::Dword(3));
        key->WriteValue("Sound1", RegValue::String(QString::fromUtf8("/home/jö/♪.wav")));
        key->WriteValue("Port", RegValue::Dword(4));  // replaces, keeps its place
        EXPECT_EQ(key->ReadValue("PORT")->AsDword(), 4u);
        key->Close();
    }
    const QByteArray bytes = ReadBytes(File());
    EXPECT_TRUE(bytes.contains("[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:00000004"))
        << bytes.toStdString();

    FileRegistry other(File());
    auto key = other.OpenKey("\\software\\PISTAVO", false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 4u);
    EXPECT_EQ(key->ReadValue("Sound1")->AsString(), QString::fromUtf8("/home/jö/♪.wav"));
    EXPECT_FALSE(key->ReadValue("Missing").has_value());
}

TEST_F(FileRegistryTest, UnreadableLinesAreKeptReportedAndCopiedBeforeTheFirstChange) {
    QDir().mkpath(dir_.filePath("cfg"));
    const QByteArray hand =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:3\r\n\"Alg\"=dword:\r\n"
        "\"Acc\"=dword:00000002\r\n";
    WriteBytes(File(), hand);

    FileRegistry reg(File());
    auto key = reg.OpenKey("\\Software\\pistavo", false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 3u);
    EXPECT_FALSE(key->ReadValue("Alg").has_value());
    EXPECT_EQ(key->ReadValue("Acc")->AsDword(), 2u);
    EXPECT_EQ(reg.ReadIssues().lines, QList<int>{5});
    EXPECT_EQ(reg.ReadIssues().filePath, File());
    EXPECT_EQ(ReadBytes(File()), hand) << "reading never writes";

    key->WriteValue("Port", RegValue::Dword(3));  // unchanged: nothing written, no copy
    EXPECT_EQ(Leftovers(), QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));

    key->WriteValue("Port", RegValue::Dword(5));
    key->WriteValue("Alg", RegValue::Dword(1));  // takes the place of the line that did not read
    EXPECT_EQ(ReadBytes(File()),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:00000005\r\n"
              "\"Alg\"=dword:00000001\r\n\"Acc\"=dword:00000002\r\n");
    // One dated copy of the file as it was, however many writes follow.
    const QStringList copies =
        QDir(dir_.filePath("cfg")).entryList({"HKEY_CURRENT_USER-*.reg"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
    EXPECT_TRUE(
        QRegularExpression("^HKEY_CURRENT_USER-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.reg$")
            .match(copies[0])
            .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(ReadBytes(dir_.filePath("cfg/" + copies[0])), hand);
}

TEST_F(FileRegistryTest, SymlinkedFileIsWrittenThroughToItsTarget) {
    QDir().mkpath(dir_.filePath("cfg"));
    QDir().mkpath(dir_.filePath("dotfiles"));
    const QString real = dir_.filePath("dotfiles/pistavo.reg");
    WriteBytes(real, HDR SEC);
    ASSERT_TRUE(QFile::link("../dotfiles/pistavo.reg", File()));

    FileRegistry reg(File());
    reg.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(1));
    EXPECT_TRUE(QFileInfo(File()).isSymLink());
    EXPECT_TRUE(ReadBytes(real).contains("\"V\"=dword:00000001")) << ReadBytes(real).toStdString();
    EXPECT_EQ(QDir(dir_.filePath("dotfiles")).entryList(QDir::Files), QStringList{"pistavo.reg"});
}

// A line that is not the program's own stays unreadable from start to
// start; its copy is kept once, not at every close. A line the copies do not
// hold yet gets a copy of its own.
TEST_F(FileRegistryTest, UnreadableForeignLineIsCopiedOnceAcrossStarts) {
    QDir().mkpath(dir_.filePath("cfg"));
    WriteBytes(File(), HDR SEC "\"Other\"=dword:zz\r\n");
    const auto copies = [&] {
        return QDir(dir_.filePath("cfg")).entryList({"HKEY_CURRENT_USER-*.reg"}, QDir::Files);
    };
    for (int run = 1; run <= 3; ++run) {
        FileRegistry reg(File());
        reg.OpenKey("\\Software\\a", true)->WriteValue("Left", RegValue::Dword(run));
        EXPECT_EQ(copies().size(), 1) << run;
    }
    QByteArray edited = ReadBytes(File());
    edited += "\"Typo\"=dword:1x\r\n";
    WriteBytes(File(), edited);
    FileRegistry reg(File());
    reg.OpenKey("\\Software\\a", true)->WriteValue("Left", RegValue::Dword(9));
    ASSERT_EQ(copies().size(), 2);
    EXPECT_TRUE(ReadBytes(dir_.filePath("cfg/" + copies()[0])).contains("dword:1x") ||
                ReadBytes(dir_.filePath("cfg/" + copies()[1])).contains("dword:1x"));
}

// What stands at the settings file's place when it is no regular file.
struct NonRegularCase {
    const char* label;
    // Puts it at path (dir: a scratch folder beside it); false if the
    // system does not allow it.
    std::function<bool(const QString& path, const QString& dir)> make;
    const char* reason;  // part of the German message
    bool tryWrite = true;
};

// Shown in test listings by its label.
void PrintTo(const NonRegularCase& c, std::ostream* os) {
    *os << c.label;
}

class NonRegularSettingsFile : public ::testing::TestWithParam<NonRegularCase> {
  protected:
    QTemporaryDir dir_;
};

// Read: at once, without blocking or filling the memory, with the reason in
// German. Write: refused with that reason; what stands there stays, a link
// included.
TEST_P(NonRegularSettingsFile, IsNeitherReadNorReplaced) {
    const NonRegularCase& c = GetParam();
    const QString file = dir_.filePath("HKEY_CURRENT_USER.reg");
    ASSERT_TRUE(c.make(file, dir_.path()));
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);

    FileRegistry reg(file);
    EXPECT_EQ(reg.OpenKey("\\Software\\pistavo", false), nullptr);
    EXPECT_TRUE(reg.ReadIssues().failure.contains(QString::fromUtf8(c.reason)))
        << reg.ReadIssues().failure.toStdString();
    EXPECT_TRUE(reg.ReadIssues().lines.isEmpty());

    if (c.tryWrite) {
        QString message;
        try {
            reg.OpenKey("\\Software\\pistavo", true)->WriteValue("Port", RegValue::Dword(1));
        } catch (const ERegistryError& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    }
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

bool MakeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NonRegularSettingsFile,
    ::testing::Values(
        NonRegularCase{"Fifo", [](const QString& p, const QString&) { return MakeFifo(p); },
                       "keine gewöhnliche Datei"},
        NonRegularCase{"Folder", [](const QString& p, const QString&) { return QDir().mkpath(p); },
                       "ein Ordner"},
        // Read only: a write through it would replace the system's device.
        NonRegularCase{"LinkToDevZero",
                       [](const QString& p, const QString&) { return QFile::link("/dev/zero", p); },
                       "Verweis auf /dev/zero", false},
        NonRegularCase{"LinkToAFifo",
                       [](const QString& p, const QString& d) {
                           return MakeFifo(d + "/pipe") && QFile::link(d + "/pipe", p);
                       },
                       "der Verweis bleibt"},
        NonRegularCase{"TooLarge",
                       [](const QString& p, const QString&) {
                           QFile f(p);
                           // Sparse: takes no room on the disk.
                           return f.open(QIODevice::WriteOnly) && f.resize(129LL * 1024 * 1024);
                       },
                       "größer als 128 MB"}),
    [](const auto& info) { return std::string(info.param.label); });

// Opening several keys at start reads the file once; a change by another
// program is seen at the next open.
TEST_F(FileRegistryTest, FileIsReadAgainOnlyWhenItChanged) {
    QDir().mkpath(dir_.filePath("cfg"));
    WriteBytes(File(), HDR SEC "\"V\"=dword:00000001\r\n");
    FileRegistry reg(File());
    EXPECT_EQ(reg.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 1u);
    FileRegistry other(File());
    other.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(2));
    EXPECT_EQ(reg.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 2u);
    // Its own write is what the next open reads.
    reg.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(3));
    EXPECT_EQ(reg.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 3u);
    EXPECT_EQ(other.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 3u);
}

// All values of a shut-down in one write; a bad name ends the saving there,
// with the values before it written.
TEST_F(FileRegistryTest, WriteValuesWritesUpToABadName) {
    FileRegistry reg(File());
    auto key = reg.OpenKey("\\Software\\a", true);
    QString message;
    try {
        key->WriteValues({{"A", RegValue::Dword(1)},
                          {"B", RegValue::Dword(2)},
                          {"bad\x01", RegValue::Dword(3)},
                          {"C", RegValue::Dword(4)}});
    } catch (const ERegistryError& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.startsWith("Failed to set data for 'bad")) << message.toStdString();
    FileRegistry reader(File());
    auto read = reader.OpenKey("\\Software\\a", false);
    EXPECT_EQ(read->ReadValue("A")->AsDword(), 1u);
    EXPECT_EQ(read->ReadValue("B")->AsDword(), 2u);
    EXPECT_FALSE(read->ReadValue("C").has_value());
}

// A file of lone UTF-16 halves (only a UTF-16 file can hold them) is written
// back as UTF-16, every line as it was.
TEST_F(FileRegistryTest, Utf16FileWithLoneSurrogatesKeepsItsLines) {
    QDir().mkpath(dir_.filePath("cfg"));
    QString text = QString::fromUtf8(HDR SEC "\"S\"=\"x\"\r\n");
    text += QChar(0xD800);
    text += QStringLiteral("\r\n");
    WriteBytes(File(), "\xFF\xFE" + Utf16Le(text));
    FileRegistry reg(File());
    reg.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(1));
    const QString after = DecodeRegistryFile(ReadBytes(File()));
    EXPECT_TRUE(after.contains(QChar(0xD800)));
    EXPECT_TRUE(after.contains("\"V\"=dword:00000001"));
}

TEST_F(FileRegistryTest, FirstAccessRemovesTemporaryFilesOfInterruptedWrites) {
    QDir().mkpath(dir_.filePath("cfg"));
    WriteBytes(File(), HDR SEC);
    WriteBytes(File() + ".a1B2c3.tmp", "half a file");
    WriteBytes(File() + ".backup", "the user's own");
    WriteBytes(dir_.filePath("cfg/other.reg.a1B2c3.tmp"), "someone else's");

    FileRegistry reg(File());
    EXPECT_NE(reg.OpenKey("\\Software\\a", false), nullptr);
    EXPECT_EQ(Leftovers(), QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.backup",
                                        "HKEY_CURRENT_USER.reg.lock", "other.reg.a1B2c3.tmp"}));
}

TEST_F(FileRegistryTest, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    FileRegistry reg(File());
    auto key = reg.OpenKey("\\Software\\pistavo", true);
    key->WriteValue("Port", RegValue::Dword(3));
    const QByteArray before = ReadBytes(File());

    // A file size limit makes the write of the new file fail half-way, as a
    // full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        key->WriteValue("Big", RegValue::String(QString(20000, 'x')));
    } catch (const ERegistryError& e) {
        message = e.Message();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, QString::fromUtf8("Failed to set data for 'Big': Datei zu groß"));
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_EQ(Leftovers(), QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
    EXPECT_FALSE(key->ReadValue("Big").has_value());
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 3u);
}

TEST_F(FileRegistryTest, TwoProgramsKeepEachOthersKeys) {
    FileRegistry first(File());
    FileRegistry second(File());
    auto a = first.OpenKey("\\Software\\pistavo", true);
    auto b = second.OpenKey("\\Software\\timer2", true);
    a->WriteValue("Port", RegValue::Dword(1));
    b->WriteValue("Port", RegValue::Dword(2));
    a->WriteValue("Alg", RegValue::Dword(1));

    FileRegistry reader(File());
    EXPECT_EQ(reader.OpenKey("\\Software\\pistavo", false)->ReadValue("Port")->AsDword(), 1u);
    EXPECT_EQ(reader.OpenKey("\\Software\\pistavo", false)->ReadValue("Alg")->AsDword(), 1u);
    EXPECT_EQ(reader.OpenKey("\\Software\\timer2", false)->ReadValue("Port")->AsDword(), 2u);
}

TEST_F(FileRegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kWrites = 25;
    auto writer = [this](const QString& program) {
        FileRegistry reg(File());
        auto key = reg.OpenKey("\\Software\\" + program, true);
        for (int i = 0; i < kWrites; ++i) {
            key->WriteValue(QStringLiteral("V%1").arg(i), RegValue::Dword(i));
        }
    };
    std::thread one(writer, QStringLiteral("one"));
    std::thread two(writer, QStringLiteral("two"));
    one.join();
    two.join();

    FileRegistry reader(File());
    for (const char* program : {"one", "two"}) {
        auto key = reader.OpenKey(QStringLiteral("\\Software\\") + program, false);
        ASSERT_NE(key, nullptr) << program;
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(key->ReadValue(QStringLiteral("V%1").arg(i))->AsDword(),
                      static_cast<std::uint32_t>(i))
                << program << i;
        }
    }
}

TEST_F(FileRegistryTest, InvalidKeyPathCannotBeCreated) {
    FileRegistry reg(File());
    EXPECT_THROW(reg.OpenKey("\\Software\\\\x", true), ERegistryError);
    EXPECT_THROW(reg.OpenKey("", true), ERegistryError);
}

// Large and odd files read in time and memory that grow with the file alone:
// a deep key path once kept every prefix of itself (hours and gigabytes for
// a few hundred kilobytes), and every line of a file was an object of its
// own (a 120 MB file of short lines took 47 s and 3.4 GB). Each file reads,
// keeps its unreadable lines' numbers, and a value written into it keeps
// every other line in its order.
struct LargeCase {
    const char* name;
    std::function<QByteArray()> file;
    QString otherKey;       // a key of the file that must be found ("" none)
    QList<int> unreadable;  // first and last number of the lines that do not read
    qsizetype unreadableCount;
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray Repeat(const QByteArray& piece, int count) {
    QByteArray out;
    out.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

QStringList TextLines(const QByteArray& bytes) {
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

const QByteArray kOurs = "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:00000003\r\n";

class LargeSettingsFile : public ::testing::TestWithParam<LargeCase> {
  protected:
    QTemporaryDir dir_;
};

TEST_P(LargeSettingsFile, ReadsAndKeepsItsLines) {
    const LargeCase& c = GetParam();
    const QString file = dir_.filePath("HKEY_CURRENT_USER.reg");
    const QByteArray before = c.file();
    WriteBytes(file, before);

    FileRegistry reg(file);
    auto key = reg.OpenKey("\\Software\\pistavo", false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 3u);
    if (!c.otherKey.isEmpty()) {
        EXPECT_NE(reg.OpenKey(c.otherKey, false), nullptr);
        EXPECT_EQ(reg.OpenKey(c.otherKey + "x", false), nullptr);
    }
    const QList<int> lines = reg.ReadIssues().lines;
    ASSERT_EQ(lines.size(), c.unreadableCount);
    if (!lines.isEmpty()) {
        EXPECT_EQ((QList<int>{lines.first(), lines.last()}), c.unreadable);
    }

    key->WriteValue("Laps", RegValue::Dword(7));
    FileRegistry again(file);
    auto reread = again.OpenKey("\\Software\\pistavo", false);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->ReadValue("Laps")->AsDword(), 7u);
    EXPECT_EQ(again.ReadIssues().lines, lines);
    QStringList written = TextLines(ReadBytes(file));
    EXPECT_EQ(written.removeAll("\"Laps\"=dword:00000007"), 1);
    EXPECT_TRUE(written == TextLines(before)) << "a line was lost, changed or moved";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LargeSettingsFile,
    ::testing::Values(
        LargeCase{"DeepKeyPath",
                  [] {
                      return HDR "[HKEY_CURRENT_USER\\a" + Repeat("\\a", 100000) +
                             "]\r\n\"V\"=dword:1\r\n\r\n" + kOurs;
                  },
                  "a\\a\\a",
                  {},
                  0},
        LargeCase{"DeepKeyPathWithManyValues",
                  [] {
                      QByteArray text =
                          HDR "[HKEY_CURRENT_USER\\b" + Repeat("\\b", 20000) + "]\r\n";
                      for (int i = 0; i < 50000; ++i) {
                          text += "\"V" + QByteArray::number(i) + "\"=dword:1\r\n";
                      }
                      return text + "\r\n" + kOurs;
                  },
                  "b\\b",
                  {},
                  0},
        LargeCase{"MillionBlankAndCommentLines",
                  [] { return HDR + Repeat("\r\n; note\r\n", 500000) + kOurs; },
                  {},
                  {},
                  0},
        LargeCase{"NamelessLinesThatDoNotReadWithLfOnly",
                  [] { return HDR + kOurs + Repeat("garbage\n", 100000) + "\"Acc\"=dword:2\n"; },
                  {},
                  {5, 100004},
                  100000},
        LargeCase{"HexListEndingInAnEmptyLineWithLfOnly",
                  [] {
                      return "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\pistavo]\n\"Port\"=dword:3\n"
                             "\"Blob\"=hex:01,\\\n\n; after\n\r\r\n";
                  },
                  {},
                  {5, 5},
                  1}),
    [](const ::testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

}  // namespace
