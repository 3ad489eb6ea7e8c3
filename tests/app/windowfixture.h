#pragma once

// The real main window on the offscreen platform, built with fake services.
#include "app/colorbutton.h"
#include "app/fdlgyesno.h"
#include "app/formmain.h"
#include "platform/clipboard.h"
#include "platform/fakeserial.h"
#include "platform/help.h"
#include "platform/modal.h"
#include "platform/recordingautomation.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/tickcount.h"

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

    WindowTest() {
        services.ticks = &ticks;
        services.clock = &clock;
        services.modal = &modal;
        services.shell = &shell;
        services.clipboard = &clipboard;
        services.help = &help;
        services.automation = &automation;
        services.registry = &registry;
        services.serial = &serial;
        services.programPath = dir.filePath(QStringLiteral("pistavo"));
    }

    // Builds the window from services (a test may replace any of them first).
    void Build() {
        form = std::make_unique<TFormMain>(services);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    template <typename T = QWidget>
    T* Find(const char* name) {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Answers the next yes/no question and remembers what was asked.
    void Answer(bool yes) {
        modal.Push([this, yes](QDialog& dialog) {
            if (auto* q = dynamic_cast<TFDlgYesNo*>(&dialog)) {
                asked.append(q->Label1->text());
            }
            return yes ? QDialog::Accepted : QDialog::Rejected;
        });
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    QTemporaryDir dir;
    platform::FakeTickSource ticks{1000};
    platform::FakeLocalClock clock;
    platform::FakeModalRunner modal;
    platform::FakeShell shell;
    platform::FakeClipboard clipboard;
    platform::FakeHelpViewer help;
    platform::RecordingAutomation automation;
    platform::FakeRegistry registry;
    platform::FakeSerialApi serial;
    AppServices services;
    std::unique_ptr<TFormMain> form;
    QStringList asked;
};
