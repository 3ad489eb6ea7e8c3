// Files written into a folder others may write to: a link planted where the
// file goes is replaced, never followed, and a folder that leads through a
// link into a system folder is refused.
#include "platform/base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using platform::LinkedSystemFolderReason;
using platform::WriteFileIntoFolder;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The folder "shared" (where the program writes "page.html") and, beside
// it, "home" with what a planted link could point at.
struct PlantedLinkCase {
    const char* name;
    // Plants the link at shared/page.html; may make what it points at.
    std::function<void(const QDir& root)> plant;
};

void PrintTo(const PlantedLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

TEST_P(PlantedLink, IsReplacedAndWhatItNamesStaysUntouched) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("shared") && root.mkpath("home"));
    GetParam().plant(root);
    const auto before = [&] {
        QStringList files = QDir(root.filePath("home"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : QStringList(files)) {
            files << ReadAll(root.filePath("home/" + name));
        }
        return files;
    };
    const QStringList home = before();

    QString error;
    ASSERT_TRUE(WriteFileIntoFolder(root.filePath("shared/page.html"), "<p>neu</p>", &error))
        << error.toStdString();
    const QFileInfo page(root.filePath("shared/page.html"));
    EXPECT_FALSE(page.isSymLink());
    EXPECT_TRUE(page.isFile());
    EXPECT_EQ(ReadAll(page.filePath()), "<p>neu</p>");
    EXPECT_EQ(before(), home) << "nothing behind the link was written";
    EXPECT_EQ(QDir(root.filePath("shared")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"page.html"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLink,
    ::testing::Values(
        PlantedLinkCase{"ToAFileElsewhere",
                        [](const QDir& root) {
                            WriteAll(root.filePath("home/.bashrc"), "echo hallo\n");
                            QFile::link("../home/.bashrc", root.filePath("shared/page.html"));
                        }},
        PlantedLinkCase{
            "ToAReadOnlyFile",
            [](const QDir& root) {
                WriteAll(root.filePath("home/keep.txt"), "bleibt\n");
                QFile::setPermissions(root.filePath("home/keep.txt"), QFileDevice::ReadOwner);
                QFile::link(root.filePath("home/keep.txt"), root.filePath("shared/page.html"));
            }},
        PlantedLinkCase{"DanglingSoTheWriteWouldCreateItsTarget",
                        [](const QDir& root) {
                            QFile::link(root.filePath("home/new.sh"),
                                        root.filePath("shared/page.html"));
                        }},
        PlantedLinkCase{"ToAFolder",
                        [](const QDir& root) {
                            QFile::link(root.filePath("home"), root.filePath("shared/page.html"));
                        }},
        PlantedLinkCase{"ChainOfLinks",
                        [](const QDir& root) {
                            WriteAll(root.filePath("home/notes.txt"), "notiz\n");
                            QFile::link("notes.txt", root.filePath("home/hop"));
                            QFile::link("../home/hop", root.filePath("shared/page.html"));
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// A page already there is a file of the program's: replaced as always.
TEST(WriteFileIntoFolder, AnOrdinaryPageIsReplaced) {
    QTemporaryDir dir;
    const QString page = dir.filePath("page.html");
    WriteAll(page, "alt");
    ASSERT_TRUE(WriteFileIntoFolder(page, "neu"));
    EXPECT_EQ(ReadAll(page), "neu");
}

struct FolderCase {
    const char* name;
    const char* linkTarget;  // "ordner" is a link to this; nullptr: a plain folder
    bool refused;
    const char* below = "";  // the folder asked about, below "ordner" (may be missing)
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class PageFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PageFolder, ALinkIntoASystemFolderIsRefused) {
    const FolderCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath("ordner");
    if (c.linkTarget) {
        const QString target = QString::fromUtf8(c.linkTarget).startsWith('/')
                                   ? QString::fromUtf8(c.linkTarget)
                                   : dir.filePath(QString::fromUtf8(c.linkTarget));
        QDir().mkpath(dir.filePath("eigen"));
        ASSERT_TRUE(QFile::link(target, folder));
    } else {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString reason = LinkedSystemFolderReason(folder + QString::fromUtf8(c.below));
    EXPECT_EQ(!reason.isEmpty(), c.refused) << reason.toStdString();
    if (c.refused) {
        EXPECT_TRUE(reason.contains(QStringLiteral("Systemordner"))) << reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFolder,
    ::testing::Values(
        FolderCase{"PlainFolder", nullptr, false}, FolderCase{"LinkToOwnFolder", "eigen", false},
        FolderCase{"LinkToEtc", "/etc", true}, FolderCase{"LinkToUsrShare", "/usr/share", true},
        FolderCase{"LinkToTheRoot", "/", true}, FolderCase{"LinkToVarLib", "/var/lib", true},
        FolderCase{"LinkToTmp", "/tmp", false},
        FolderCase{"MissingFolderBelowALinkToEtc", "/etc", true, "/neu/seite"},
        FolderCase{"MissingFolderBelowAPlainFolder", nullptr, false, "/neu"}),
    [](const auto& info) { return std::string(info.param.name); });

// The write itself stops there, before any system call could reach the
// folder (where nothing can be written anyway, so a refusal that did not
// work shows as another reason and leaves nothing behind).
TEST(WriteFileIntoFolder, RefusesAFolderLinkedToASystemFolder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("seite");
    ASSERT_TRUE(QFile::link("/proc", folder));
    QString error;
    EXPECT_FALSE(WriteFileIntoFolder(folder + QStringLiteral("/anzeige.html"), "<p>x</p>", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Systemordner /proc"))) << error.toStdString();
}

}  // namespace
