// A hung office during a race: the export waits for it on a worker, the
// window goes on timing, and "Abbrechen" ends the office. The office is the
// recording fake, hanging in a chosen call until it is ended.
#include "windowfixture.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class HungOfficeWindowTest : public WindowTest {
  protected:
    QProgressDialog* Progress() const {
        return form->findChild<QProgressDialog*>("OfficeProgress");
    }

    // The protocol's first cells, row by row.
    QStringList FirstCells() const {
        QStringList cells;
        for (const ProtocolRow& row : form->PanelProtokoll->Store().Rows()) {
            cells.append(row[0]);
        }
        return cells;
    }
};

TEST_F(HungOfficeWindowTest, RaceGoesOnAndCancelEndsTheOffice) {
    form->PanelProtokoll->AddProtocolRow(" Nr.:", "7", "Meier");
    form->PanelProtokoll->AddProtocolRow("Start:", "9:05.07", "");
    form->UpdateProtocolCommands();
    ASSERT_TRUE(form->findChild<QToolButton*>("sbExcel")->isEnabled());
    automation.hangAt = 3;  // the new workbook never comes
    QTest::mouseClick(form->findChild<QToolButton*>("sbExcel"), Qt::LeftButton);
    for (int i = 0; i < 6000 && !automation.Hanging(); ++i) {
        QTest::qWait(10);
    }
    ASSERT_TRUE(automation.Hanging());
    QProgressDialog* progress = Progress();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(progress->isModal());
    EXPECT_EQ(progress->window(), form.get()) << "the keyboard must stay with the window";

    // A run is timed meanwhile, and its clock runs.
    int clockTicks = 0;
    QObject::connect(form->Clock, &QTimer::timeout, [&clockTicks] { ++clockTicks; });
    Key(Qt::Key_F5);
    ASSERT_TRUE(form->Clock->isActive());
    for (int i = 0; i < 6000 && clockTicks < 3; ++i) {
        ticks.Advance(10);
        QTest::qWait(10);
    }
    EXPECT_GE(clockTicks, 3);
    for (int lap = 0; lap < 10 && form->bLAP->isEnabled(); ++lap) {
        ticks.Advance(1000);
        Key(Qt::Key_F4);
    }
    ticks.Advance(1000);
    Key(Qt::Key_F9);
    EXPECT_EQ(form->Run().State(), RunState::Stopped);
    EXPECT_TRUE(FirstCells().contains("Start:"));
    EXPECT_TRUE(FirstCells().contains("Stopp:"));
    EXPECT_TRUE(automation.Hanging()) << "the office still hangs";

    QString told;
    modal.Push([&told](QDialog& d) {
        auto* box = dynamic_cast<QMessageBox*>(&d);
        told = box ? box->text() : QString("(not a message box)");
        return static_cast<int>(QMessageBox::Ok);
    });
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), "Abbrechen");
    QTest::mouseClick(cancel, Qt::LeftButton);
    for (int i = 0; i < 6000 && Progress(); ++i) {
        QTest::qWait(10);
    }
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(automation.Aborts(), 1);
    EXPECT_TRUE(
        told.startsWith("Der Export nach LibreOffice Calc wurde abgebrochen; das dafür "
                        "gestartete LibreOffice wurde beendet."))
        << told.toStdString();
}

TEST_F(HungOfficeWindowTest, ClosingTheWindowEndsAHungExport) {
    form->PanelProtokoll->AddProtocolRow(" Nr.:", "7", "Meier");
    form->PanelProtokoll->AddProtocolRow("Start:", "9:05.07", "");
    form->UpdateProtocolCommands();
    ASSERT_TRUE(form->findChild<QToolButton*>("sbExcel")->isEnabled());
    automation.hangAt = 0;
    QTest::mouseClick(form->findChild<QToolButton*>("sbExcel"), Qt::LeftButton);
    for (int i = 0; i < 6000 && !automation.Hanging(); ++i) {
        QTest::qWait(10);
    }
    ASSERT_TRUE(automation.Hanging());
    Answer(true);  // the unsaved protocol may go
    form->close();
    form.reset();  // waits for the worker, which the cancel has freed
    EXPECT_EQ(automation.Aborts(), 1);
}

}  // namespace
