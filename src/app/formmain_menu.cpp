// The main window's hidden menu that carries its keys, and the commands of
// the header: help, printer set-up and the logo link.
#include "app/formmain.h"
#include "platform/desktop/help.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

// Turns a stored number into a key sequence. The low byte is the key: 0x70 to 0x87 become F1 to
// F24, digits and capital letters are kept, and any other byte leaves no key. Bits 0x8000, 0x4000
// and 0x2000 add Alt, Ctrl and Shift. For example, 32816 is 0x8030: 0x30 is '0' and 0x8000 adds
// Alt, giving Alt+0.
QKeySequence ShortCutFromStored(int stored) {
    // Zero stands for no shortcut.
    if (stored == 0) {
        return {};
    }
    const int vk = stored & 0xFF;
    int key = 0;
    if (vk >= 0x70 && vk <= 0x87) {
        key = Qt::Key_F1 + (vk - 0x70);
    } else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        key = vk;  // Qt uses the same codes for digits and capital letters
    }
    int modifiers = 0;
    if (stored & 0x8000) {
        modifiers |= Qt::AltModifier;
    }
    if (stored & 0x4000) {
        modifiers |= Qt::ControlModifier;
    }
    if (stored & 0x2000) {
        modifiers |= Qt::ShiftModifier;
    }
    return QKeySequence(key | modifiers);
}

// Stores the new item through item, so the window's member points at it, and calls handler on this
// window whenever the item is triggered.
void TFormMain::AddMenuItem(QAction*& item, const char* name, const QString& caption, int shortcut,
                            bool enabled, void (TFormMain::*handler)()) {
    item = KeyMenu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(ShortCutFromStored(shortcut));
    item->setShortcutContext(Qt::WindowShortcut);
    item->setEnabled(enabled);
    // The menu itself is never shown; the window carries the items so that
    // their keys work from anywhere in it, while the item is enabled.
    addAction(item);
    connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

// The bar and the menu's own entry are hidden, so the items exist only for their keys. Lap, Stop,
// Reset and the barrier lock start disabled.
void TFormMain::CreateMenu() {
    KeyMenuBar = new QMenuBar(this);
    KeyMenuBar->setObjectName(QStringLiteral("KeyMenuBar"));
    KeyMenuBar->setVisible(false);
    KeyMenu = KeyMenuBar->addMenu(QStringLiteral("HideMenu"));
    KeyMenu->setObjectName(QStringLiteral("KeyMenu"));
    KeyMenu->menuAction()->setVisible(false);

    AddMenuItem(mStart, "mStart", QStringLiteral("&Start"), 116, true, &TFormMain::mStartClick);
    AddMenuItem(mLap, "mLap", QStringLiteral("&Lap"), 115, false, &TFormMain::mLapClick);
    AddMenuItem(mStop, "mStop", QStringLiteral("Sto&pp"), 120, false, &TFormMain::mStopClick);
    AddMenuItem(mReset, "mReset", QStringLiteral("Reset"), 32816, false, &TFormMain::mResetClick);
    AddMenuItem(mBarrierLock, "mBarrierLock", QStringLiteral("Gesperrt"), 123, false,
                &TFormMain::LedSignalClick);
    KeyMenu->addSeparator()->setObjectName(QStringLiteral("KeyMenuSeparator"));
    AddMenuItem(mSettings, "mSettings", QStringLiteral("&Einstellungen"), 32837, true,
                &TFormMain::bCFGClick);
    AddMenuItem(mHelp, "mHelp", QStringLiteral("H&ilfe"), 32841, true, &TFormMain::bHelpClick);
    AddMenuItem(mPrinterSetup, "mPrinterSetup", QStringLiteral("&Drucker"), 32836, true,
                &TFormMain::mPrinterSetupClick);
    AddMenuItem(mExit, "mExit", QStringLiteral("&Beenden"), 32834, true, &TFormMain::bExitClick);
    // A second help item, so help answers F1 (112 is 0x70) as well as Alt+I (32841 is 0x8049).
    AddMenuItem(mHelpF1, "mHelpF1", QStringLiteral("Hilfe"), 112, true, &TFormMain::bHelpClick);
}

void TFormMain::bHelpClick() {
    services_.help->ShowContents(helpFile_);
}

void TFormMain::mPrinterSetupClick() {
    // Edits the window's one printer, so the choices stay in that object for later use.
    QPrintDialog dialog(&Printer(), this);
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    services_.modal->Exec(dialog);
}

// Made on first use and kept by the window, so every call returns the same printer.
QPrinter& TFormMain::Printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>();
    }
    return *printer_;
}

void TFormMain::LogoLinkClick() {
    services_.shell->Open(
        QString::fromLatin1(kMakerUrl), [window = QPointer<TFormMain>(this)](const QString& url) {
            if (window) {
                window->ShowErrorBox(QStringLiteral("Auf diesem Rechner ist kein Webbrowser "
                                                    "eingerichtet. Die Webseite lautet:\n") +
                                     url);
            }
        });
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    // A left-button release on any of the three logo labels opens the link and is consumed. All
    // other events go to the base class.
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == LabelLogoVelquor || watched == LabelLogoPistavo ||
         watched == LabelLogoDomain)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            LogoLinkClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
