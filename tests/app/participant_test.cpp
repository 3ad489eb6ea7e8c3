// The participant controls inside the real window: start list, START's
// participant row, RESET moving on, and the keyboard rules of the name box.
#include "windowfixture.h"

#include "app/audiencewiring.h"
#include "app/keystatus.h"
#include "app/resultswiring.h"
#include "platform/desktop/modal.h"
#include "protocol/protocolpanel.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>

namespace {

class ParticipantWindowTest : public WindowTest {
  protected:
    QComboBox* NameBox() { return form->Participant->editStartN(); }
    QSpinBox* Number() { return form->Participant->seStartN(); }
    const ProtocolStore& Rows() { return form->PanelProtokoll->Store(); }

    void LoadStartList(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("starter.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        modal.Push([path](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(path);
            return QDialog::Accepted;
        });
        QTest::mouseClick(form->Participant->bDB(), Qt::LeftButton);
    }

    void FullRun() {
        Key(Qt::Key_F5);
        ticks.Advance(10000);
        for (int lap = 0; lap < form->Settings.Laps; ++lap) {
            Key(Qt::Key_F4);
        }
        Key(Qt::Key_F9);
        Key(Qt::Key_0, Qt::AltModifier);
    }
};

TEST_F(ParticipantWindowTest, StartListDrivesTheParticipantRows) {
    form->Settings.Laps = 0;
    LoadStartList("17\tTeam Rot\r\n18 Anna Berg\r\n");
    EXPECT_EQ(form->Participant->Style(), NameBoxStyle::List);
    EXPECT_EQ(NameBox()->currentIndex(), 0);
    EXPECT_EQ(Number()->value(), 17);

    FullRun();
    EXPECT_EQ(Rows().Cell(0, 1), " Nr.:");
    EXPECT_EQ(Rows().Cell(1, 1), "17");
    EXPECT_EQ(Rows().Cell(2, 1), "Team Rot");
    // RESET picks the next entry.
    EXPECT_EQ(NameBox()->currentIndex(), 1);
    EXPECT_EQ(Number()->value(), 18);

    FullRun();
    EXPECT_EQ(Rows().Cell(1, 5), "18");
    EXPECT_EQ(Rows().Cell(2, 5), "Anna Berg");
    // Past the last entry nothing is selected and the number stays.
    EXPECT_EQ(NameBox()->currentIndex(), -1);
    EXPECT_EQ(Number()->value(), 18);
}

TEST_F(ParticipantWindowTest, WithoutAListResetCountsOnAndEmptiesTheName) {
    form->Settings.Laps = 0;
    Number()->setValue(7);
    NameBox()->setEditText(QStringLiteral("Otto"));
    FullRun();
    EXPECT_EQ(Rows().Cell(1, 1), "7");
    EXPECT_EQ(Rows().Cell(2, 1), "Otto");
    EXPECT_EQ(Number()->value(), 8);
    EXPECT_TRUE(NameBox()->currentText().isEmpty());
}

TEST_F(ParticipantWindowTest, LetterInListStyleSwitchesToFreeText) {
    LoadStartList("1 Alpha\n2 Beta\n");
    NameBox()->setFocus();
    QTest::keyClick(NameBox(), Qt::Key_X);
    EXPECT_EQ(form->Participant->Style(), NameBoxStyle::FreeText);
    EXPECT_EQ(NameBox()->count(), 2) << "the entries are kept";
}

TEST_F(ParticipantWindowTest, EnterInTheNameBoxGoesToStartAndEnterStarts) {
    NameBox()->setFocus();
    QTest::keyClicks(NameBox(), QStringLiteral("Maria"));
    QTest::keyClick(NameBox(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->bSTART);
    QTest::keyClick(form->bSTART, Qt::Key_Return);
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    EXPECT_EQ(Rows().Cell(2, 1), "Maria");
}

TEST_F(ParticipantWindowTest, LeavingTheNameBoxTurnsTheRunKeysIntoLetters) {
    NameBox()->setFocus();
    EXPECT_TRUE(form->mStart->shortcut().isEmpty()) << "no run keys while typing a name";
    QTest::keyClicks(NameBox(), QStringLiteral("23"));
    form->PanelLeft->setFocus();
    EXPECT_EQ(Number()->value(), 23) << "a whole number left in the box is the start number";
    EXPECT_EQ(form->mStart->shortcut(), QKeySequence(Qt::Key_S));
    Key(Qt::Key_F5);
    EXPECT_EQ(form->Run().State(), RunState::Ready) << "F5 no longer starts";
    Key(Qt::Key_S);
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    Key(Qt::Key_L);
    EXPECT_EQ(form->Run().LapCount(), 1);
}

TEST_F(ParticipantWindowTest, SettingsOpenedFromTheNameBoxLeaveItForTheLeftPanel) {
    // Alt+E while typing a name: the shown dialog takes the activation, so
    // the box sees no focus-out of its own when the focus goes to the panel.
    NameBox()->setFocus();
    QTest::keyClicks(NameBox(), QStringLiteral("23"));
    modal.Push([](QDialog& dialog) {
        platform::ModalRunner real;
        QTimer::singleShot(0, &dialog, [&dialog] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            dialog.reject();
        });
        return real.Exec(dialog);
    });
    Key(Qt::Key_E, Qt::AltModifier);
    form->activateWindow();  // the window system's part once the dialog is gone
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), form->PanelLeft);
    EXPECT_EQ(form->mStart->shortcut(), QKeySequence(Qt::Key_S));
    EXPECT_EQ(Number()->value(), 23);
    Key(Qt::Key_S);
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
}

TEST_F(ParticipantWindowTest, ParticipantControlsAreLockedDuringARun) {
    Key(Qt::Key_F5);
    EXPECT_FALSE(NameBox()->isEnabled());
    EXPECT_FALSE(Number()->isEnabled());
    Answer(true);
    Key(Qt::Key_0, Qt::AltModifier);
    EXPECT_TRUE(NameBox()->isEnabled());
    EXPECT_TRUE(Number()->isEnabled());
}

}  // namespace

namespace {

TEST_F(ParticipantWindowTest, FinishedRunIsOnTopAndSelectedAndCommandsFollowTheRows) {
    auto* save = form->findChild<QWidget*>(QStringLiteral("sbSave"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()) << "only a header and an empty row at start";
    form->Settings.Laps = 2;
    form->UpdateProtocolCommands();
    Key(Qt::Key_F5);
    EXPECT_TRUE(save->isEnabled()) << "two data rows after START";
    ticks.Advance(4000);
    Key(Qt::Key_F4);
    ticks.Advance(4000);
    Key(Qt::Key_F4);
    ticks.Advance(4000);
    Key(Qt::Key_F9);
    EXPECT_EQ(Rows().RowCount(), 1 + 2 + 3);
    EXPECT_EQ(Rows().Cell(0, 3), "33 m");
    EXPECT_EQ(Rows().Cell(1, 5), " 12,00");
    EXPECT_EQ(Rows().Cell(2, 5), "    30");
    int top = 0;
    int bottom = 0;
    ASSERT_TRUE(form->PanelProtokoll->Grid().SelectedRange(top, bottom));
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 5);
    EXPECT_EQ(form->PanelProtokoll->Grid().columnWidth(0), 100);
}

}  // namespace

namespace {

TEST_F(ParticipantWindowTest, RunLettersWorkWhileTheStartNumberHasTheFocus) {
    NameBox()->setFocus();
    form->PanelLeft->setFocus();  // the name box was left: S, L, P, R
    Number()->setFocus();
    QTest::keyClick(Number(), Qt::Key_S);
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    EXPECT_EQ(Number()->value(), 1);
}

}  // namespace

namespace {

// A late entry as the organiser types it over a loaded list: START books
// the typed number and the whole name; the status line says which keys
// work while and after the name is typed.
TEST_F(ParticipantWindowTest, LateEntryIsBookedWithItsNumberAndWholeName) {
    form->Settings.Laps = 0;
    LoadStartList("7 Anna Berg\r\n8 Otto Ost\r\n");
    QLabel* keys = form->Keys().LabelKeys;
    EXPECT_EQ(keys->text(), KeyStatus::KeysText(RunShortcutMode::FunctionKeys));
    EXPECT_TRUE(form->statusBar()->isVisible());

    NameBox()->setFocus();
    EXPECT_EQ(keys->text(), KeyStatus::KeysText(RunShortcutMode::None));
    QTest::keyClicks(NameBox(), QStringLiteral("27 Max Mustermann"));
    QTest::keyClick(NameBox(), Qt::Key_Return);
    EXPECT_EQ(keys->text(), KeyStatus::KeysText(RunShortcutMode::Letters));
    EXPECT_EQ(form->bSTART->toolTip(), QStringLiteral("S"));
    QTest::keyClick(form->bSTART, Qt::Key_Return);
    ASSERT_EQ(form->Run().State(), RunState::FinalLeg);
    EXPECT_EQ(Rows().Cell(1, 1), "27");
    EXPECT_EQ(Rows().Cell(2, 1), "Max Mustermann");
}

// A driver added in the results window ("Teilnehmer hinzufügen") is in the
// name box's list as soon as the name is typed there.
TEST_F(ParticipantWindowTest, DriverAddedInTheResultsWindowCanBePickedAtOnce) {
    form->Settings.Laps = 0;
    LoadStartList("7 Anna Berg\r\n");
    form->Results().Open();
    results::ResultsWindow& window = form->Results().Window();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("bAddParticipant")),
                      Qt::LeftButton);
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("ParticipantTable"));
    ASSERT_NE(table, nullptr);
    const int row = table->currentRow();
    ASSERT_GE(row, 0);
    const QString number = table->item(row, 0)->text();
    table->item(row, 1)->setText(QStringLiteral("Lena Lauf"));
    EXPECT_EQ(form->Participant->Entries(),
              (QStringList{"7 Anna Berg", number + QStringLiteral("\tLena Lauf")}));
    EXPECT_EQ(NameBox()->currentIndex(), 0) << "what the box shows stays";

    // Picked in the name box, START books the new driver.
    form->activateWindow();
    NameBox()->setCurrentIndex(1);
    NameBox()->activated(1);
    QTest::mouseClick(form->bSTART, Qt::LeftButton);
    EXPECT_EQ(Rows().Cell(1, 1), number);
    EXPECT_EQ(Rows().Cell(2, 1), "Lena Lauf");
}

// Past the last driver the number stays, so START would book it again: the
// status line says so until a new number is set.
TEST_F(ParticipantWindowTest, RunThroughStartListIsSaidInTheStatusLine) {
    form->Settings.Laps = 0;
    LoadStartList("17 Team Rot\r\n18 Anna Berg\r\n");
    QLabel* warning = form->Keys().LabelListEnd;
    FullRun();
    EXPECT_FALSE(warning->isVisible());
    FullRun();
    ASSERT_EQ(NameBox()->currentIndex(), -1);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains(QStringLiteral("Nr. 18")))
        << warning->text().toStdString();
    Number()->setValue(19);
    EXPECT_FALSE(warning->isVisible());
}

}  // namespace

namespace {

// The results window, once made, shares the event data's change handler
// with the display: a class set there still reaches the display's standings.
TEST_F(ParticipantWindowTest, ClassSetInTheResultsWindowReachesTheDisplay) {
    form->Settings.Laps = 0;
    Number()->setValue(7);
    NameBox()->setEditText(QStringLiteral("Anna"));
    FullRun();
    form->Audience().Open();
    form->Results().Open();
    form->Results().Events().SetParticipant(
        7, results::ParticipantInfo{QStringLiteral("Anna"), QStringLiteral("Damen"), {}, {}});
    const auto shows = [&](const QString& text) {
        for (const auto& page : form->Audience().Display().Pages()) {
            for (const auto& line : page) {
                if (line.heading && line.name.contains(text)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("Damen")); }, 5000));
}

}  // namespace
