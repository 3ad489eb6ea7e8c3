/*
 * Reads a help file, decodes it with DecodeFileText and shows it as HTML in a window without a
 * parent, which is created on the first call and reused afterwards. When the file cannot be
 * opened, a warning naming its absolute path goes through the modal runner, parented to parent_,
 * and the call returns false without touching the window.
 */
#include "platform/desktop/help.h"

#include "platform/base/textcodec.h"
#include "platform/desktop/modal.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

// Defined here, where QDialog is a complete type, so the unique_ptr can delete the window.
HelpViewer::~HelpViewer() = default;

bool HelpViewer::ShowContents(const QString& helpFile) {
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Hilfe"),
                        QStringLiteral("Die Hilfedatei \"%1\" wurde nicht gefunden oder kann "
                                       "nicht gelesen werden.")
                            .arg(QFileInfo(helpFile).absoluteFilePath()),
                        QMessageBox::Ok, parent_);
        modal_.Exec(box);
        return false;
    }
    const QString html = DecodeFileText(file.readAll());
    if (!window_) {
        // A null parent makes the window top-level, so it can stay open beside the program's
        // window; window_ owns it.
        window_ = std::make_unique<QDialog>(nullptr, Qt::Window);
        window_->setObjectName(QStringLiteral("HelpWindow"));
        auto* layout = new QVBoxLayout(window_.get());
        auto* browser = new QTextBrowser(window_.get());
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
        window_->resize(640, 560);
    }
    // The browser is found again by its object name instead of being kept in a member.
    auto* browser = window_->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    // The search path is the file's own folder, so relative images and links in the HTML resolve
    // next to it.
    browser->setSearchPaths({QFileInfo(helpFile).absolutePath()});
    browser->setHtml(html);
    // The title comes from the HTML document's own title when it has one.
    window_->setWindowTitle(browser->documentTitle().isEmpty() ? QStringLiteral("Hilfe")
                                                               : browser->documentTitle());
    window_->show();
    // On a repeat call the window may already be open; raising and activating it brings it to the
    // front.
    window_->raise();
    window_->activateWindow();
    return true;
}

}  // namespace platform
