// The protocol's file dialogs: built on first use, starting in the folder
// last used, and asking before a file is replaced.
#include "protocol/protocolfiledialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

namespace {

int FileDialogsAlive() {
    int count = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        count += qobject_cast<QFileDialog*>(w) != nullptr;
    }
    return count;
}

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
}

class FileDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* sub : {"program", "documents", "races"}) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(sub)));
        }
    }
    QString Path(const QString& sub) const { return root.filePath(sub); }

    // Accepts the dialog with fileName typed (and entry chosen, if given).
    void Choose(const QString& fileName, int entry = -1) {
        modal.Push([this, fileName, entry](QDialog& d) {
            auto& fd = dynamic_cast<QFileDialog&>(d);
            shownIn.append(QDir::cleanPath(fd.directory().path()));
            shownName.append(QFileInfo(fd.selectedFiles().value(0)).fileName());
            if (entry >= 0) {
                fd.selectNameFilter(fd.nameFilters().at(entry));
            }
            fd.selectFile(fileName);
            return int(QDialog::Accepted);
        });
    }

    // Cancels the dialog, noting where it was shown.
    void Cancel() {
        modal.Push([this](QDialog& d) {
            shownIn.append(QDir::cleanPath(dynamic_cast<QFileDialog&>(d).directory().path()));
            return int(QDialog::Rejected);
        });
    }

    QTemporaryDir root;
    platform::FakeModalRunner modal;
    ProtocolFileDialogs dialogs{modal, Path("program"), "pistavo", Path("documents")};
    QStringList shownIn;
    QStringList shownName;
};

TEST_F(FileDialogsTest, EachDialogIsBuiltOnFirstUseWithItsSettings) {
    const int before = FileDialogsAlive();
    ProtocolFileDialogs fresh(modal, Path("program"), "pistavo");
    EXPECT_EQ(FileDialogsAlive(), before);
    EXPECT_FALSE(fresh.SaveDialogBuilt());
    EXPECT_FALSE(fresh.OpenDialogBuilt());

    EXPECT_FALSE(fresh.ExecOpen());  // cancelled
    EXPECT_TRUE(fresh.OpenDialogBuilt());
    EXPECT_FALSE(fresh.SaveDialogBuilt());
    EXPECT_EQ(FileDialogsAlive(), before + 1);
    const QFileDialog& open = fresh.OpenDialog();
    EXPECT_EQ(open.objectName(), "OpenDialog");
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open.nameFilters(), ProtocolFileDialogs::OpenFilters());
    EXPECT_EQ(open.defaultSuffix(), "txt");
    EXPECT_TRUE(open.isSizeGripEnabled());

    const QFileDialog& save = fresh.SaveDialog();
    EXPECT_EQ(save.objectName(), "SaveDialog");
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save.nameFilters(), ProtocolFileDialogs::SaveFilters());
    EXPECT_EQ(save.defaultSuffix(), "txt");
    EXPECT_EQ(QFileInfo(save.selectedFiles().value(0)).fileName(), "pistavo.txt");
    EXPECT_EQ(FileDialogsAlive(), before + 2);
}

struct StartCase {
    const char* name;
    const char* last;     // folder stored from the last use, "" = none
    const char* program;  // the program's folder
    bool readOnlyProgram;
    const char* expected;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFolder : public FileDialogsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFolder, LastUsedElseProgramElseDocuments) {
    const StartCase& c = GetParam();
    if (c.readOnlyProgram) {
        if (geteuid() == 0) {
            GTEST_SKIP() << "every folder is writable for root";
        }
        QFile::setPermissions(Path("program"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ProtocolFileDialogs d(modal, Path(c.program), "pistavo", Path("documents"));
    d.SetLastFolder(*c.last ? Path(c.last) : QString());
    EXPECT_EQ(d.StartFolder(), Path(c.expected));
    Choose(Path("races/a.txt"));
    d.ExecOpen();
    EXPECT_EQ(shownIn.join('|'), Path(c.expected));
    QFile::setPermissions(Path("program"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFolder,
    ::testing::Values(StartCase{"LastUsed", "races", "program", false, "races"},
                      StartCase{"NoneYet", "", "program", false, "program"},
                      StartCase{"LastUsedVanished", "gone", "program", false, "program"},
                      StartCase{"ProgramFolderMissing", "", "nowhere", false, "documents"},
                      StartCase{"ProgramFolderReadOnly", "", "program", true, "documents"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileDialogsTest, BothDialogsFollowTheFolderLastChosenInEither) {
    Touch(Path("races/list.txt"));
    Choose(Path("races/list.txt"));
    ASSERT_TRUE(dialogs.ExecOpen());
    EXPECT_EQ(dialogs.LastFolder(), Path("races"));

    Choose(Path("documents/lauf"));
    ASSERT_TRUE(dialogs.ExecSave("2026-05-01-09-05"));
    EXPECT_EQ(dialogs.LastFolder(), Path("documents"));
    Cancel();
    EXPECT_FALSE(dialogs.ExecOpen());  // a cancel leaves the folder alone
    EXPECT_EQ(shownIn.join('|'),
              (QStringList{Path("program"), Path("races"), Path("documents")}).join('|'));
    EXPECT_EQ(dialogs.LastFolder(), Path("documents"));
}

TEST_F(FileDialogsTest, SaveDialogOffersTheTypeLastSaved) {
    Choose(Path("races/a.csv"), 0);
    ASSERT_EQ(dialogs.ExecSave("x")->type, ProtocolFileDialogs::SaveType::Semicolon);
    EXPECT_EQ(dialogs.SaveDialog().selectedNameFilter(), "MS Excel (*.csv)");
    EXPECT_EQ(dialogs.SaveDialog().defaultSuffix(), "csv");
}

TEST_F(FileDialogsTest, ReplacingAnExistingFileIsAskedAndNeinGoesBackToTheDialog) {
    Touch(Path("races/lauf.txt"));
    QStringList asked;
    bool answer = false;
    dialogs.OnConfirmReplace = [&](ProtocolFileDialogs&, const QString& fileName) {
        asked << fileName;
        return answer;
    };
    Choose(Path("races/lauf.txt"));
    Choose(Path("races/neu.txt"));
    const auto choice = dialogs.ExecSave("2026-05-01-09-05");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->fileName, Path("races/neu.txt"));  // not there: not asked
    EXPECT_EQ(asked, QStringList{Path("races/lauf.txt")});
    // The dialog came back where it was, with the refused name.
    EXPECT_EQ(shownIn.value(1), Path("races"));
    EXPECT_EQ(shownName.value(1), "lauf.txt");

    answer = true;
    Choose(Path("races/lauf"));
    EXPECT_EQ(dialogs.ExecSave("x")->fileName, Path("races/lauf.txt"));
    EXPECT_EQ(asked.size(), 2);

    // "Nein" and then cancel: nothing chosen.
    answer = false;
    Choose(Path("races/lauf.txt"));
    EXPECT_FALSE(dialogs.ExecSave("x"));
    EXPECT_EQ(modal.Pending(), 0);
}

TEST(ReplaceQuestion, NamesTheFileAndFitsALongName) {
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(ReplaceQuestion("/home/op/lauf.txt", metrics, 169),
              "„lauf.txt“ ist bereits vorhanden. Ersetzen?");
    const QString longName = QString(60, QLatin1Char('x')) + ".txt";
    const QString question = ReplaceQuestion("/tmp/" + longName, metrics, 169);
    const QString shown = question.section(QStringLiteral("“"), 0, 0) + QStringLiteral("“");
    EXPECT_LE(metrics.horizontalAdvance(shown), 169);
    EXPECT_TRUE(shown.endsWith(".txt“"));
    EXPECT_TRUE(question.contains(QChar(0x2026)));
}

}  // namespace
