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

// Counts every QFileDialog alive in the application, to see when the class under test builds one.
int FileDialogsAlive() {
    int count = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        count += qobject_cast<QFileDialog*>(w) != nullptr;
    }
    return count;
}

// Creates or overwrites the file with a short content. A failed ASSERT here ends only this helper,
// not the calling test.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
}

class FileDialogsTest : public ::testing::Test {
  protected:
    // The program folder becomes the working folder in StartFolder; documents and races are the
    // folders the dialogs move between.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* sub : {"program", "documents", "races"}) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(sub)));
        }
    }
    QString Path(const QString& sub) const { return root.filePath(sub); }

    // Accepts the dialog with fileName typed (and entry chosen, if given).
    void Choose(const QString& fileName, int entry = -1) {
        // Records the folder shown, cleaned for comparison, and the name offered on entry. A
        // filter index selects that entry before the name is typed.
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
    // Path reads root, which is declared earlier and so is built before this member.
    ProtocolFileDialogs dialogs{modal, "pistavo", Path("documents")};
    QStringList shownIn;
    QStringList shownName;
};

TEST_F(FileDialogsTest, EachDialogIsBuiltOnFirstUseWithItsSettings) {
    const int before = FileDialogsAlive();
    // Constructing creates no dialog. The first ExecOpen builds only the open dialog, and asking
    // for SaveDialog() builds the other, each adding one QFileDialog.
    ProtocolFileDialogs fresh(modal, "pistavo");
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
    // The save dialog offers the application title with the default suffix as file name.
    EXPECT_EQ(QFileInfo(save.selectedFiles().value(0)).fileName(), "pistavo.txt");
    EXPECT_EQ(FileDialogsAlive(), before + 2);
}

struct StartCase {
    const char* name;
    const char* last;       // folder stored from the last use, "" = none
    const char* documents;  // the user's documents folder
    const char* expected;   // "~": the home folder
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFolder : public FileDialogsTest, public ::testing::WithParamInterface<StartCase> {};

// The program's folder ("program", writable, and the process's working
// folder here) is never where a dialog starts.
TEST_P(StartFolder, LastUsedElseDocumentsElseHome) {
    const StartCase& c = GetParam();
    const QString before = QDir::currentPath();
    // The working folder is changed for this case and put back at the end, so later tests resolve
    // relative paths as before.
    ASSERT_TRUE(QDir::setCurrent(Path("program")));
    ProtocolFileDialogs d(modal, "pistavo", Path(c.documents));
    // An empty last folder is passed as a null QString, meaning nothing stored.
    d.SetLastFolder(*c.last ? Path(c.last) : QString());
    const QString expected =
        QString::fromLatin1(c.expected) == "~" ? QDir::homePath() : Path(c.expected);
    EXPECT_EQ(d.StartFolder(), expected);
    Cancel();
    d.ExecOpen();
    Cancel();
    d.ExecSave("2026-05-01-09-05");
    // Both dialogs open in the same start folder.
    EXPECT_EQ(shownIn, (QStringList{expected, expected}));
    QDir::setCurrent(before);
}

// A last folder that no longer exists falls back to documents, and a missing documents folder
// falls back to the home folder.
INSTANTIATE_TEST_SUITE_P(Cases, StartFolder,
                         ::testing::Values(StartCase{"LastUsed", "races", "documents", "races"},
                                           StartCase{"NoneYet", "", "documents", "documents"},
                                           StartCase{"LastUsedVanished", "gone", "documents",
                                                     "documents"},
                                           StartCase{"DocumentsMissing", "", "nowhere", "~"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileDialogsTest, BothDialogsFollowTheFolderLastChosenInEither) {
    Touch(Path("races/list.txt"));
    Choose(Path("races/list.txt"));
    // With nothing used yet the open dialog starts in documents; choosing a file in races makes
    // races the last folder.
    ASSERT_TRUE(dialogs.ExecOpen());
    EXPECT_EQ(dialogs.LastFolder(), Path("races"));

    Choose(Path("documents/lauf"));
    ASSERT_TRUE(dialogs.ExecSave("2026-05-01-09-05"));
    EXPECT_EQ(dialogs.LastFolder(), Path("documents"));
    Cancel();
    EXPECT_FALSE(dialogs.ExecOpen());  // a cancel leaves the folder alone
    // Shown in documents, then in races for the save, then in documents again after the save moved
    // there.
    EXPECT_EQ(shownIn.join('|'),
              (QStringList{Path("documents"), Path("races"), Path("documents")}).join('|'));
    EXPECT_EQ(dialogs.LastFolder(), Path("documents"));
}

TEST_F(FileDialogsTest, SaveDialogOffersTheTypeLastSaved) {
    Choose(Path("races/a"), 1);
    // Entry 1 is the semicolon entry; the dialog keeps that filter and its csv suffix for the next
    // save.
    ASSERT_EQ(dialogs.ExecSave("x")->type, ProtocolFileDialogs::SaveType::Semicolon);
    EXPECT_EQ(dialogs.SaveDialog().selectedNameFilter(), "MS Excel (*.csv)");
    EXPECT_EQ(dialogs.SaveDialog().defaultSuffix(), "csv");
}

struct SaveTypeCase {
    const char* name;
    int entry;  // the file type chosen in the dialog
    const char* typed;
    ProtocolFileDialogs::SaveType type;
    // The file name expected back, relative to races.
    const char* saved;
};

void PrintTo(const SaveTypeCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveType : public FileDialogsTest, public ::testing::WithParamInterface<SaveTypeCase> {};

// The chosen entry decides the form, whatever extension the typed name has;
// a bare name gets the entry's extension.
TEST_P(SaveType, TheChosenEntryDecidesWhateverTheTypedExtension) {
    const SaveTypeCase& c = GetParam();
    Choose(Path(QStringLiteral("races/") + QString::fromLatin1(c.typed)), c.entry);
    const auto choice = dialogs.ExecSave("x");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->type, c.type);
    EXPECT_EQ(choice->fileName, Path(QStringLiteral("races/") + QString::fromLatin1(c.saved)));
}

using T = ProtocolFileDialogs::SaveType;
// Typed extensions are kept even when they differ from the entry, in any letter case. Only a bare
// name gains the entry's suffix, csv or doc.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveType,
    ::testing::Values(SaveTypeCase{"TextEntryDocName", 0, "x.doc", T::Tab, "x.doc"},
                      SaveTypeCase{"TextEntryCsvName", 0, "x.csv", T::Tab, "x.csv"},
                      SaveTypeCase{"CsvEntryTxtName", 1, "x.txt", T::Semicolon, "x.txt"},
                      SaveTypeCase{"CsvEntryDocName", 1, "x.DOC", T::Semicolon, "x.DOC"},
                      SaveTypeCase{"WordEntryTxtName", 2, "x.txt", T::Word, "x.txt"},
                      SaveTypeCase{"CsvEntryBareName", 1, "lauf", T::Semicolon, "lauf.csv"},
                      SaveTypeCase{"WordEntryBareName", 2, "lauf", T::Word, "lauf.doc"},
                      SaveTypeCase{"TextEntryOtherName", 0, "lauf.dat", T::Tab, "lauf.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileDialogsTest, ReplacingAnExistingFileIsAskedAndNeinGoesBackToTheDialog) {
    Touch(Path("races/lauf.txt"));
    QStringList asked;
    bool answer = false;
    dialogs.OnConfirmReplace = [&](ProtocolFileDialogs&, const QString& fileName) {
        asked << fileName;
        return answer;
    };
    // Two answers are queued: the first choice names an existing file and is refused, so the
    // dialog opens again and takes the second.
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
    // The bare name becomes lauf.txt, which exists, so the question is asked again, and the yes
    // keeps that name.
    Choose(Path("races/lauf"));
    EXPECT_EQ(dialogs.ExecSave("x")->fileName, Path("races/lauf.txt"));
    EXPECT_EQ(asked.size(), 2);

    // "Nein" and then cancel: nothing chosen.
    answer = false;
    // Only one answer is queued: after the refused name the reopened dialog finds none and counts
    // as cancelled, and nothing is left over.
    Choose(Path("races/lauf.txt"));
    EXPECT_FALSE(dialogs.ExecSave("x"));
    EXPECT_EQ(modal.Pending(), 0);
}

TEST(ReplaceQuestion, NamesTheFileAndFitsALongName) {
    const QFontMetrics metrics(QApplication::font());
    // At 169 pixels the short name fits and is quoted whole, without its folder.
    EXPECT_EQ(ReplaceQuestion("/home/op/lauf.txt", metrics, 169),
              "„lauf.txt“ ist bereits vorhanden. Ersetzen?");
    const QString longName = QString(60, QLatin1Char('x')) + ".txt";
    const QString question = ReplaceQuestion("/tmp/" + longName, metrics, 169);
    // The quoted name, up to and including the closing quote, must fit the width. It keeps its
    // .txt end, with an ellipsis marking what was cut.
    const QString shown = question.section(QStringLiteral("“"), 0, 0) + QStringLiteral("“");
    EXPECT_LE(metrics.horizontalAdvance(shown), 169);
    EXPECT_TRUE(shown.endsWith(".txt“"));
    EXPECT_TRUE(question.contains(QChar(0x2026)));
}

}  // namespace
