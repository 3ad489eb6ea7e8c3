/*
 * Checks HelpViewer against a FakeModalRunner. A missing help file must make ShowContents fail and
 * show a message box that names the path. An HTML help file must open a visible top-level window
 * titled from the page, with nothing modal shown.
 */
#include "platform/desktop/help.h"
#include "platform/desktop/modal.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(HelpViewer, MissingFileIsReportedClearly) {
    platform::FakeModalRunner modal;
    QString text;
    // The queued handler receives the dialog the viewer runs, reads its text as a message box's
    // text, and accepts it.
    modal.Push([&text](QDialog& dialog) {
        text = static_cast<QMessageBox&>(dialog).text();
        return QDialog::Accepted;
    });
    platform::HelpViewer help(modal, nullptr);
    EXPECT_FALSE(help.ShowContents(QStringLiteral("/nonexistent/pistavo.hlp")));
    EXPECT_TRUE(text.contains(QStringLiteral("/nonexistent/pistavo.hlp")));
    EXPECT_TRUE(text.contains(QStringLiteral("nicht gefunden")));
}

TEST(HelpViewer, ShowsTheContentsPageOfAnHtmlHelpFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.hlp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Hilfe zu X</title></head><body><h1>Inhalt</h1></body></html>");
    file.close();
    platform::FakeModalRunner modal;
    platform::HelpViewer help(modal, nullptr);
    ASSERT_TRUE(help.ShowContents(path));
    QWidget* window = nullptr;
    // The window is found by its object name among all top-level widgets; if several match, the
    // last one wins.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("HelpWindow")) {
            window = w;
        }
    }
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Hilfe zu X");
    EXPECT_TRUE(window->findChild<QTextBrowser*>()->toPlainText().contains("Inhalt"));
    EXPECT_TRUE(modal.Shown().isEmpty());
}
