// The protocol's file dialogs in the real window: none built before they are
// asked for, replacing a file asked in the program's yes/no dialog with
// "Nein" as its default, and the folder last used kept across a restart.
#include "windowfixture.h"

#include "platform/desktop/modal.h"

#include <QFileDialog>
#include <QPushButton>

namespace {

int FileDialogsAlive() {
    int count = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        count += qobject_cast<QFileDialog*>(w) != nullptr;
    }
    return count;
}

class FileDialogsWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->Settings.Laps = 0;
        Key(Qt::Key_F5);  // a protocol worth saving
        ticks.Advance(2000);
        Key(Qt::Key_F9);
    }

    void ChooseFile(const QString& path) {
        modal.Push([this, path](QDialog& dialog) {
            auto& fd = dynamic_cast<QFileDialog&>(dialog);
            shownIn << QDir::cleanPath(fd.directory().path());
            fd.selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    void Click(const char* name) {
        QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    QByteArray Contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList shownIn;
};

TEST(FileDialogsAtStartUp, NoneIsBuiltBeforeItIsAskedFor) {
    const int before = FileDialogsAlive();
    QTemporaryDir dir;
    FakeAppServices fakes;
    TFormMain form(fakes.Services(dir.filePath(QStringLiteral("pistavo"))));
    EXPECT_EQ(FileDialogsAlive(), before);
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("sbLoad")), Qt::LeftButton);
    EXPECT_EQ(fakes.modal.Shown(), QStringList{"QFileDialog"});
    EXPECT_EQ(FileDialogsAlive(), before + 1) << "only the open dialog";
}

TEST_F(FileDialogsWindowTest, ReplacingAFileIsAskedWithNeinAsDefault) {
    const QString target = dir.filePath(QStringLiteral("drei-laeufe.txt"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("three runs");
    old.close();

    ChooseFile(target);
    QString question;
    modal.Push([&](QDialog& dialog) {
        auto& ask = dynamic_cast<TFDlgYesNo&>(dialog);
        question = ask.LabelQuestion->text();
        EXPECT_FALSE(ask.Icon->pixmap().isNull()) << "the question shows its icon";
        EXPECT_TRUE(ask.CancelBtn->isDefault());
        EXPECT_FALSE(ask.OKBtn->isDefault());
        return int(QDialog::Rejected);  // "Nein"
    });
    modal.PushResult(QDialog::Rejected);  // the save dialog again: cancelled
    Click("sbSave");
    EXPECT_EQ(question, "„drei-laeufe.txt“ ist bereits vorhanden. Ersetzen?");
    EXPECT_EQ(modal.Shown(), (QStringList{"QFileDialog", "TFDlgYesNo", "QFileDialog"}));
    EXPECT_EQ(Contents(target), "three runs");

    ChooseFile(target);
    Answer(true);
    Click("sbSave");
    EXPECT_TRUE(Contents(target).contains("Stopp:"));

    // Later questions of the window still default to "Ja".
    Answer(false);
    form->PanelProtokoll->sbCLSClick();
    EXPECT_TRUE(form->FDlgYesNo->OKBtn->isDefault());
}

TEST_F(FileDialogsWindowTest, FolderLastUsedIsKeptAcrossARestart) {
    QTemporaryDir races;
    ChooseFile(races.filePath(QStringLiteral("lauf1")));
    Click("sbSave");
    ASSERT_TRUE(QFile::exists(races.filePath(QStringLiteral("lauf1.txt"))));
    form->FormDestroy();
    form.reset();

    Build();  // same settings store
    ChooseFile(races.filePath(QStringLiteral("lauf1.txt")));
    Click("sbLoad");
    EXPECT_EQ(shownIn, (QStringList{QDir::cleanPath(dir.path()), QDir::cleanPath(races.path())}));
}

// The program's folder (for a program run from the build, build/bin) is no
// place for results: the first open and save start in the documents folder.
class FileDialogsFirstUseTest : public FileDialogsWindowTest {
  protected:
    void SetUp() override {
        services.documentsFolder = documents.path();
        FileDialogsWindowTest::SetUp();
    }
    QTemporaryDir documents;
};

TEST_F(FileDialogsFirstUseTest, FirstOpenAndSaveStartInTheDocumentsFolder) {
    for (int i = 0; i < 2; ++i) {
        modal.Push([this](QDialog& dialog) {
            shownIn << QDir::cleanPath(dynamic_cast<QFileDialog&>(dialog).directory().path());
            return int(QDialog::Rejected);
        });
    }
    Click("sbLoad");
    Click("sbSave");
    const QString expected = QDir::cleanPath(documents.path());
    EXPECT_EQ(shownIn, (QStringList{expected, expected}));
    EXPECT_NE(expected, QDir::cleanPath(dir.path())) << "the program's folder";
}

// Enter in the real, modal yes/no dialog answers "Nein" to the replace
// question and "Ja" to the others.
TEST(YesNoDefault, EnterPressesTheDefaultButton) {
    QWidget owner;
    owner.show();
    TFDlgYesNo dialog(QStringLiteral("pistavo"), &owner);
    platform::ModalRunner modal;
    for (YesNoDefault def : {YesNoDefault::No, YesNoDefault::Yes}) {
        QTimer::singleShot(0, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
        EXPECT_EQ(dialog.Ask(modal, QStringLiteral("Ersetzen?"), def), def == YesNoDefault::Yes);
    }
}

}  // namespace
