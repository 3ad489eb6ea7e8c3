// The name field of a file dialog completes names from the folder in a
// list that holds the keyboard while it is open. Enter under the list
// accepts the dialog; the list must close with it, or the next function
// key of the main window goes to the list instead. Run on a private X
// server with openbox, keys typed through the X server as a user's are.
#include "windowfixture.h"

#include "app/resultswiring.h"
#include "platform/desktop/modal.h"
#include "results/window/resultswindow.h"
#include "support/managedxvfb.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Keys through the X server, to whichever window has the focus or the grab.
bool XKeys(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

class CompletionListTest : public WindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(races.isValid());
        for (const char* name : {"lauf1.txt", "lauf2.txt"}) {
            QFile file(races.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        services.documentsFolder = races.path();
        services.modal = &realModal;  // the dialog runs as the user meets it
        WindowTest::SetUp();
        form->Settings.Laps = 0;
        Key(Qt::Key_F5);  // a protocol worth saving
        ticks.Advance(2000);
        Key(Qt::Key_F9);
    }

    // Once the save dialog has the keyboard: types the start of the names
    // in the folder into its name field and, with their list open, presses
    // Enter.
    void TypeUnderTheListAndPressEnter() {
        QTimer::singleShot(0, [this] {
            QPointer<QFileDialog> dialog;
            const bool shown = QTest::qWaitFor([&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog && QApplication::activeWindow() == dialog;
            });
            if (!shown) {
                return;
            }
            // Never left open, whatever goes wrong below.
            QTimer::singleShot(20000, dialog, [dialog] { dialog->reject(); });
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field || !field->completer()) {
                return;
            }
            list = field->completer()->popup();
            field->selectAll();
            XKeys({QStringLiteral("type"), QStringLiteral("lauf")});
            listOpened = QTest::qWaitFor([&] { return list && list->isVisible(); });
            XKeys({QStringLiteral("key"), QStringLiteral("Return")});
        });
    }

    QTemporaryDir races;
    platform::ModalRunner realModal;
    QPointer<QAbstractItemView> list;
    bool listOpened = false;
};

TEST_F(CompletionListTest, EnterUnderTheListSavesClosesTheListAndF7ReachesTheWindow) {
    TypeUnderTheListAndPressEnter();
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("sbSave")), Qt::LeftButton);
    ASSERT_TRUE(listOpened) << "the name field showed no completion list";
    EXPECT_TRUE(QFile::exists(races.filePath(QStringLiteral("lauf.txt"))));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->isVisible()) << "the list stayed on screen";
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get())) << "the main window has the keyboard";

    ASSERT_TRUE(XKeys({QStringLiteral("key"), QStringLiteral("F7")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Results().Window().isVisible(); }))
        << "F7 did not reach the main window";
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            fprintf(stderr, "%s absent (scripts/install-deps)\n", tool);
            return 0;
        }
    }
    ManagedXvfb desktop;
    if (!desktop.Ready()) {
        fprintf(stderr, "the X server with openbox could not be started\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
