#pragma once

#include "startlist/participantentry.h"

#include <QString>

class QLabel;
class QMainWindow;

// The status line's part about the operator's keys: which keys run the
// commands just now (they change once the name box has been used), and a
// warning while the start list is run through.
class KeyStatus {
  public:
    explicit KeyStatus(QMainWindow& window);

    void ShowKeys(RunShortcutMode mode);
    // Empty: no warning.
    void ShowListEnd(const QString& hint);

    static QString KeysText(RunShortcutMode mode);

    QLabel* LabelKeys = nullptr;
    QLabel* LabelListEnd = nullptr;
};
