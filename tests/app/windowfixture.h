#pragma once

// The real main window on the offscreen platform, built with fake services.
#include "app/colorbutton.h"
#include "app/fakeservices.h"
#include "app/fdlgyesno.h"
#include "app/formmain.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { Build(); }

    WindowTest() : services(fakes.Services(dir.filePath(QStringLiteral("pistavo")))) {}

    // Builds the window from services (a test may replace any of them first).
    void Build() {
        form = std::make_unique<TFormMain>(services);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Answers the next yes/no question and remembers what was asked.
    void Answer(bool yes) {
        modal.Push([this, yes](QDialog& dialog) {
            if (auto* q = dynamic_cast<TFDlgYesNo*>(&dialog)) {
                asked.append(q->LabelQuestion->text());
            }
            return yes ? QDialog::Accepted : QDialog::Rejected;
        });
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    QTemporaryDir dir;
    FakeAppServices fakes;
    // Short names for the fakes the tests use most.
    platform::FakeTickSource& ticks = fakes.ticks;
    platform::FakeLocalClock& clock = fakes.clock;
    platform::FakeModalRunner& modal = fakes.modal;
    platform::FakeShell& shell = fakes.shell;
    platform::FakeClipboard& clipboard = fakes.clipboard;
    platform::FakeHelpViewer& help = fakes.help;
    platform::RecordingAutomation& automation = fakes.automation;
    platform::FakeRegistry& registry = fakes.registry;
    platform::FakeSerialApi& serial = fakes.serial;
    AppServices services;
    std::unique_ptr<TFormMain> form;
    QStringList asked;
};
