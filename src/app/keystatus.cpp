/*
 * Adds two permanent labels to the window's status bar. The list-end warning takes the stretch and
 * starts hidden. The key label starts with the function-key text. ShowKeys swaps that text for the
 * chosen mode, and ShowListEnd shows the warning only while its hint is non-empty.
 */
#include "app/keystatus.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

KeyStatus::KeyStatus(QMainWindow& window) {
    // Permanent parts, so that a passing message never hides them.
    LabelListEnd = new QLabel(&window);
    LabelListEnd->setObjectName(QStringLiteral("LabelListEnd"));
    LabelListEnd->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    LabelListEnd->hide();
    LabelKeys = new QLabel(&window);
    LabelKeys->setObjectName(QStringLiteral("LabelKeys"));
    window.statusBar()->addPermanentWidget(LabelListEnd, 1);
    window.statusBar()->addPermanentWidget(LabelKeys);
    ShowKeys(RunShortcutMode::FunctionKeys);
}

QString KeyStatus::KeysText(RunShortcutMode mode) {
    switch (mode) {
        case RunShortcutMode::FunctionKeys:
            return QStringLiteral("Tasten: START F5 · LAP F4 · STOPP F9 · RESET Alt+0");
        case RunShortcutMode::None:
            return QStringLiteral("Tasten aus: Eingabe im Namensfeld");
        case RunShortcutMode::Letters:
            return QStringLiteral("Tasten: START S · LAP L · STOPP P · RESET R");
    }
    // Reached only with a mode outside the three cases, which gets empty text.
    return {};
}

void KeyStatus::ShowKeys(RunShortcutMode mode) {
    LabelKeys->setText(KeysText(mode));
}

void KeyStatus::ShowListEnd(const QString& hint) {
    LabelListEnd->setText(hint);
    LabelListEnd->setVisible(!hint.isEmpty());
}
