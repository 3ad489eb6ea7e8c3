#pragma once

#include "display/timepanels.h"

#include <QString>

// The time panel's five digits as the audience's clock writes them.
inline QString TimePanelText(const TimePanels& panels) {
    QString text;
    for (int i = 0; i < 5; ++i) {
        text += QString::number(panels.Digit(DisplayPanel::Time, i).Value());
        if (i == 2) {
            text += u',';
        }
    }
    return text;
}
