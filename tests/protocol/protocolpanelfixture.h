/*
 * Builds a ProtocolPanel on a fake modal runner, clipboard, shell and clock, plus a real printer,
 * inside a temporary program folder, for the panel's test files. SetUp routes every question to a
 * callback that records it in asked and returns answer. It points the template document and the
 * page file into the temporary folder, counts OnCommandsUpdated calls in updates, and shows the
 * panel at 500 by 400 before the first FormResize. Tests add rows through AddRun, reach controls
 * by object name through Button and Action, and queue dialog answers with ExpectErrorBox before
 * the action that opens the dialog.
 */
#pragma once

// The protocol panel on fake services, shared by the panel's test files.
#include "protocol/protocolpanel.h"

#include "protocol/protocolfiles.h"
#include "protocol/protocoljournal.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// A panel on fake services, in a temporary program folder.
class ProtocolPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The dialogs are built before the panel, which receives them by reference together with
        // the fake services and the printer.
        dialogs = std::make_unique<ProtocolFileDialogs>(modal, "pistavo", dir.path());
        panel = std::make_unique<ProtocolPanel>(
            ProtocolServices{modal, clipboard, shell, clock, *dialogs, printer},
            [this](const QString& q) {
                asked.append(q);
                return answer;
            });
        panel->SetApplicationTitle("pistavo");
        panel->SetTemplateDocPath(dir.filePath("pistavo.doc"));
        panel->SetPageFileName(dir.filePath("pistavo.html"));
        panel->OnCommandsUpdated = [this](ProtocolPanel&) { ++updates; };
        panel->resize(500, 400);
        panel->show();
        panel->FormResize();
    }

    QToolButton& Button(const char* name) {
        auto* b = panel->findChild<QToolButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }
    QAction& Action(const char* name) { return *panel->findChild<QAction*>(name); }

    // Adds one run of five rows: the participant row, start, an intermediate time at 50, stop, and
    // the closing "-" row. Passing closed as false leaves out the "-" row, so the run stays open.
    void AddRun(const QString& nr, const QString& name, bool closed = true) {
        panel->AddProtocolRow(" Nr.:", nr, name);
        panel->AddProtocolRow("Start:", "9:05.07", "");
        panel->AddProtocolRow("50", "003,10", "58,1");
        panel->AddProtocolRow("Stopp:", "006,20", "058,06");
        if (closed) {
            panel->AddProtocolRow("-", "", "");
        }
    }

    // Answers the next dialog as an error box and records its text.
    void ExpectErrorBox() {
        // The queued handler also requires a box with only an OK button, and it answers OK.
        modal.Push([this](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            EXPECT_NE(box, nullptr);
            if (box) {
                errors.append(box->text());
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            }
            return int(QMessageBox::Ok);
        });
    }

    QTemporaryDir dir;
    platform::FakeModalRunner modal;
    platform::FakeClipboard clipboard;
    platform::FakeShell shell;
    platform::FakeLocalClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))};
    std::unique_ptr<ProtocolFileDialogs> dialogs;
    QPrinter printer;
    // Declared after the services it holds references to, so it is destroyed before them.
    std::unique_ptr<ProtocolPanel> panel;
    QStringList asked;
    QStringList errors;
    bool answer = true;
    int updates = 0;
};
