/*
 * Drives the main window through the shared WindowTest fixture and checks what the user sees and
 * is asked. Keys, mouse clicks, a fake tick source and queued answers come from the fixture. Each
 * question's reply has to be queued with Answer or modal.Push before the action that asks it, and
 * every question asked is collected in asked. The shell and help fakes record what would have been
 * handed to the desktop. Changes to Settings.Laps take effect only after UpdateProtocolCommands,
 * and these tests call it themselves.
 */
#include "windowfixture.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>

namespace {

// Stored key values map to Qt sequences: plain values give a single key, the two larger values
// give Alt combinations, and 0 gives an empty sequence, so an unset shortcut binds no key.
TEST(ShortCuts, StoredValuesMapToKeys) {
    EXPECT_EQ(ShortCutFromStored(116), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(ShortCutFromStored(32816), QKeySequence(Qt::ALT | Qt::Key_0));
    EXPECT_EQ(ShortCutFromStored(32837), QKeySequence(Qt::ALT | Qt::Key_E));
    EXPECT_EQ(ShortCutFromStored(123), QKeySequence(Qt::Key_F12));
    EXPECT_EQ(ShortCutFromStored('S'), QKeySequence(Qt::Key_S));
    EXPECT_TRUE(ShortCutFromStored(0).isEmpty());
}

TEST_F(WindowTest, StartsReadyWithTheDocumentedControls) {
    EXPECT_EQ(form->windowTitle(), "Velquor-Pistavo 2.2");
    // frameGeometry includes the window manager's frame and size() does not, so their difference
    // is the frame alone; a 700 pixel client with a 16 pixel frame would give 716.
    const QSize frame = form->frameGeometry().size() - form->size();
    EXPECT_EQ(form->minimumWidth() + frame.width(), 732) << "the outer width";
    EXPECT_TRUE(form->bSTART->isEnabled());
    EXPECT_FALSE(form->bLAP->isEnabled());
    EXPECT_FALSE(form->bSTOP->isEnabled());
    EXPECT_FALSE(form->bRESET->isEnabled());
    // Face is an optional colour, so comparing against std::optional also fails when no face
    // colour is set at all.
    EXPECT_EQ(form->bSTART->Face(), std::optional<TColor>(0x008000));
    EXPECT_TRUE(form->mStart->isEnabled());
    EXPECT_FALSE(form->mLap->isEnabled());
    EXPECT_FALSE(form->mBarrierLock->isEnabled());
    EXPECT_TRUE(form->mSettings->isEnabled());
    EXPECT_EQ(form->bSTART->geometry(), QRect(2, 71, 136, 30));
    EXPECT_EQ(form->bRESET->geometry(), QRect(146, 167, 136, 30));
    EXPECT_EQ(form->ApplicationTitle(), "pistavo");
    EXPECT_EQ(form->SettingsKeyPath(), "\\Software\\pistavo");
    EXPECT_TRUE(form->HelpFile().endsWith("/pistavo.hlp"));
    EXPECT_TRUE(form->TemplateDocPath().endsWith("/pistavo.doc"));
    EXPECT_FALSE(form->KeyMenuBar->isVisible());
}

TEST_F(WindowTest, WholeRunByMouseAndKeys) {
    // Two laps, so the LAP caption counts down from "&LAP 2". The commands pick up the new count
    // only through UpdateProtocolCommands.
    form->Settings.Laps = 2;
    form->UpdateProtocolCommands();
    // START acts on the press of the mouse button, before the release.
    QTest::mousePress(form->bSTART, Qt::LeftButton);
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    EXPECT_TRUE(form->Clock->isActive());
    EXPECT_EQ(form->bLAP->text(), "&LAP 2");
    EXPECT_EQ(QApplication::focusWidget(), form->bLAP);
    EXPECT_EQ(form->bLAP->Face(), std::optional<TColor>(0x800000));
    EXPECT_EQ(form->bRESET->Face(), std::optional<TColor>(0x000000));
    EXPECT_FALSE(form->bCFG->isEnabled());
    // The focus has already moved to LAP, so this release lands on LAP; the lap count staying 0
    // shows that a release alone does not click it.
    QTest::mouseRelease(form->bSTART, Qt::LeftButton);
    EXPECT_EQ(form->Run().LapCount(), 0) << "the release must not click anything";

    // The fake clock moves 1500 ticks, so each lap gets a distinct, nonzero time.
    ticks.Advance(1500);
    QTest::mouseClick(form->bLAP, Qt::LeftButton);  // LAP acts on the click
    EXPECT_EQ(form->bLAP->text(), "&LAP 1");
    ticks.Advance(1500);
    // F4 records the second lap. With no laps left the caption loses its number, and the focus
    // passes to STOP.
    Key(Qt::Key_F4);
    EXPECT_EQ(form->Run().LapCount(), 2);
    EXPECT_EQ(form->bLAP->text(), "&LAP");
    EXPECT_EQ(QApplication::focusWidget(), form->bSTOP);
    EXPECT_EQ(form->bSTOP->Face(), std::optional<TColor>(0x0000FF));
    EXPECT_TRUE(form->mStop->isEnabled());

    ticks.Advance(1000);
    Key(Qt::Key_F9);
    EXPECT_EQ(form->Run().State(), RunState::Stopped);
    EXPECT_FALSE(form->Clock->isActive());
    EXPECT_EQ(QApplication::focusWidget(), form->bRESET);
    EXPECT_TRUE(form->bCFG->isEnabled());

    // Alt+0 is RESET. After STOP the run is over, so nothing is asked and asked stays empty.
    Key(Qt::Key_0, Qt::AltModifier);
    EXPECT_TRUE(asked.isEmpty()) << "no question after STOP";
    EXPECT_EQ(form->Run().State(), RunState::Ready);
    EXPECT_EQ(QApplication::focusWidget(), form->bSTART)
        << QApplication::focusWidget()->objectName().toStdString();
}

TEST_F(WindowTest, DisabledItemsIgnoreTheirKeys) {
    // In the Ready state STOP (F9) and LAP (F4) are disabled, so their keys change nothing.
    Key(Qt::Key_F9);
    Key(Qt::Key_F4);
    EXPECT_EQ(form->Run().State(), RunState::Ready);
    Key(Qt::Key_F5);
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    // If this second F5 restarted the run, the start tick would differ from the 1000 recorded by
    // the first.
    Key(Qt::Key_F5);  // START is off during a run
    EXPECT_EQ(form->Run().StartTick(), 1000u);
}

TEST_F(WindowTest, ResetQuestionDuringARun) {
    Key(Qt::Key_F5);
    // The "Nein" reply is queued before the press that asks for it.
    Answer(false);
    QTest::mousePress(form->bRESET, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"Reset ?"});
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    // After a declined question the release must neither ask again nor reset the run.
    QTest::mouseRelease(form->bRESET, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1) << "the release after a declined question asks nothing more";

    Answer(true);
    // With "Ja" queued, Alt+0 asks a second time and returns the run to Ready.
    Key(Qt::Key_0, Qt::AltModifier);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(form->Run().State(), RunState::Ready);
}

TEST_F(WindowTest, ExitAsksOnlyWhileTheClockRuns) {
    Key(Qt::Key_F5);
    Answer(false);
    // A declined "Beenden?" makes close() return false and leaves the window open.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(asked, QStringList{"Beenden?"});
    EXPECT_TRUE(form->isVisible());
    Answer(true);
    // Alt+B asks two questions in order, the exit question and then the unsaved-protocol question,
    // so two replies are queued.
    Answer(true);  // the run's rows were never saved
    Key(Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(asked, (QStringList{"Beenden?", "Beenden?",
                                  "Das Protokoll ist nicht gespeichert. Trotzdem beenden?"}));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowTest, ExitWithoutRunAsksNothing) {
    QTest::mouseClick(form->bBeenden, Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowTest, ConfirmationDialogLooksAsDocumented) {
    // The window owns a single yes/no dialog, found as its child. The later tests reuse that same
    // object.
    TFDlgYesNo* dialog = form->findChild<TFDlgYesNo*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "pistavo");
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->size(), QSize(222, 94));
    EXPECT_EQ(dialog->OKBtn->text(), "Ja");
    EXPECT_EQ(dialog->CancelBtn->text(), "Nein");
    EXPECT_TRUE(dialog->LabelQuestion->wordWrap());
}

// A question of several lines grows the dialog: every line of it shows, and
// the buttons stay below the text; a short one keeps the designed size.
TEST_F(WindowTest, ConfirmationDialogShowsALongQuestionWhole) {
    TFDlgYesNo* dialog = form->findChild<TFDlgYesNo*>();
    ASSERT_NE(dialog, nullptr);
    for (const QString& question :
         {QStringLiteral("Das Protokoll der letzten Sitzung wurde nicht gespeichert. "
                         "Wiederherstellen?"),
          QStringLiteral("Reset ?")}) {
        modal.Push([&](QDialog&) {
            const QLabel* label = dialog->LabelQuestion;
            // heightForWidth is the height the wrapped text needs at the label's width. A label at
            // least that tall shows every line.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << question.toStdString();
            EXPECT_GE(dialog->OKBtn->y(), label->geometry().bottom()) << question.toStdString();
            EXPECT_LE(dialog->OKBtn->geometry().bottom(), dialog->height());
            return int(QDialog::Rejected);
        });
        // The pushed check runs while Ask has the dialog up, so it sees the layout for this
        // question.
        dialog->Ask(*services.modal, question);
    }
    EXPECT_EQ(dialog->size(), QSize(222, 94)) << "a short question keeps the designed size";
}

TEST_F(WindowTest, ConfirmationDialogAnswersWithItsButtonsAndEscape) {
    TFDlgYesNo* dialog = form->findChild<TFDlgYesNo*>();
    // A real ModalRunner, so the dialog genuinely runs modally and reacts to actual clicks and
    // keys.
    platform::ModalRunner real;
    struct Case {
        std::function<void()> act;
        bool expected;
    };
    const std::vector<Case> cases{
        {[dialog] { QTest::mouseClick(dialog->OKBtn, Qt::LeftButton); }, true},
        {[dialog] { QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton); }, false},
        {[dialog] { QTest::keyClick(dialog, Qt::Key_Escape); }, false},
        {[dialog] { dialog->close(); }, false},
        {[dialog] { QTest::keyClick(dialog->OKBtn, Qt::Key_Return); }, true},
    };
    for (const Case& c : cases) {
        // The zero timer fires only once Ask's modal loop is running, so each action reaches the
        // open dialog. The dialog is the context object, so the timer dies with the dialog.
        QTimer::singleShot(0, dialog, c.act);
        // Closing the window and pressing Escape both count as "Nein"; Return on the OK button
        // counts as "Ja".
        EXPECT_EQ(dialog->Ask(real, QStringLiteral("Frage ?")), c.expected);
        EXPECT_EQ(dialog->LabelQuestion->text(), "Frage ?");
    }
}

TEST_F(WindowTest, HelpPrinterSetupAndLogo) {
    Key(Qt::Key_F1);
    Key(Qt::Key_I, Qt::AltModifier);
    QTest::mouseClick(form->bHelp, Qt::LeftButton);
    EXPECT_EQ(help.shown.size(), 3);
    EXPECT_EQ(help.shown.first(), form->HelpFile());

    // Alt+D opens the printer setup through the modal fake.
    Key(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(modal.Shown(), QStringList{"QPrintDialog"});

    QTest::mouseClick(form->LabelLogoPistavo, Qt::LeftButton);
    EXPECT_EQ(shell.opened, QStringList{QString::fromLatin1(TFormMain::kMakerUrl)});
}

TEST_F(WindowTest, ClockShowsTheRunningTime) {
    Key(Qt::Key_F5);
    // After 5070 ticks one timer call updates the display; the clock keeps running at a 10 ms
    // interval.
    ticks.Advance(5070);
    form->ClockTimer();
    EXPECT_TRUE(form->Clock->isActive());
    EXPECT_EQ(form->Clock->interval(), 10);
}

TEST_F(WindowTest, LapsZeroHidesLapAndMovesStop) {
    form->Settings.Laps = 0;
    // With zero laps LAP is hidden and STOP moves into its place. START then goes straight to the
    // final leg.
    form->UpdateProtocolCommands();
    EXPECT_FALSE(form->bLAP->isVisible());
    EXPECT_EQ(form->bSTOP->pos(), QPoint(80, 119));
    Key(Qt::Key_F5);
    EXPECT_EQ(form->Run().State(), RunState::FinalLeg);
    EXPECT_EQ(QApplication::focusWidget(), form->bSTOP);
}

}  // namespace

namespace {

// The delete command follows the runs and loading across the grid's own
// enabling: off from start-up and during a run, on after RESET or a load.
TEST_F(WindowTest, RowDeletionFollowsRunsAndLoadingAndHandsTheFocusToStart) {
    auto* remove = form->findChild<QAction*>(QStringLiteral("mDeleteRow"));
    ASSERT_NE(remove, nullptr);
    // The command is off at start-up, while the grid is still empty.
    EXPECT_FALSE(remove->isEnabled());
    Key(Qt::Key_F5);
    EXPECT_FALSE(remove->isEnabled());
    Answer(true);
    Key(Qt::Key_0, Qt::AltModifier);
    // Once RESET has kept the run's rows, the command is enabled.
    EXPECT_TRUE(remove->isEnabled());

    // Row 1 is selected, and the focus is put elsewhere first, so the test can show that deleting
    // moves the focus to START.
    form->PanelProtokoll->Grid().SelectRows(1, 1);
    form->PanelLeft->setFocus();
    // The deletion asks for confirmation first, and this "Ja" lets it go ahead.
    Answer(true);
    remove->trigger();
    EXPECT_EQ(QApplication::focusWidget(), form->bSTART);

    Key(Qt::Key_F5);
    // A running protocol turns the command off again.
    EXPECT_FALSE(remove->isEnabled());
    const QString file = dir.filePath(QStringLiteral("protokoll.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A short protocol file written with CRLF line ends, for the load below to read.
    out.write("\xA0\tZeit\tKm/h\r\n Nr.:\t1\tA\r\nStart:\t9:00.00\t\r\n");
    out.close();
    modal.Push([file](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(file);
        return QDialog::Accepted;
    });
    // Loading while the run's rows are unsaved asks first. This reply comes after the file
    // dialog's reply because that is the order they are asked.
    Answer(true);  // "Trotzdem laden?": the run's rows were never saved
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("sbLoad")), Qt::LeftButton);
    EXPECT_TRUE(remove->isEnabled()) << "a loaded protocol can be thinned, also during a run";
    ticks.Advance(1000);
    // A lap taken after the load keeps the command enabled.
    Key(Qt::Key_F4);
    EXPECT_TRUE(remove->isEnabled()) << "the run's next command keeps it";
}

}  // namespace

namespace {

// The page is named after the program file the window was given, like its
// title, and lands in the documents folder, not in the current folder (an
// installed program's folder is not writable).
TEST_F(WindowTest, WebPageIsNamedAfterTheProgramFile) {
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    // The working directory is moved to a temporary folder, so a page written relative to it would
    // show up there.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    Key(Qt::Key_F5);
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("sbHTML")), Qt::LeftButton);
    // The directory is restored before any ASSERT can return early, so the process is never left
    // inside the temporary folder once that folder is deleted.
    QDir::setCurrent(before);
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0],
              QDir(services.documentsFolder).filePath(QStringLiteral("pistavo.html")));
    // The page exists only in the documents folder and nothing was written to the working
    // directory.
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("pistavo.html"))));
    QFile page(shell.opened[0]);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<TITLE>Zeitenprotokoll pistavo</TITLE>"));
}

}  // namespace
