#pragma once

#include <QString>

class QAction;
class QLabel;
class TLed;

// The light-barrier indicators of the main window: the caption "LS:", the
// signal LED, the lock caption and the F12 menu item.
struct BarrierLampControls {
    QLabel* label9 = nullptr;
    TLed* led = nullptr;
    QLabel* caption = nullptr;
    QAction* toggle = nullptr;
};

// Shows the barrier's state on them: hidden without a port; red "Gesperrt"
// or green "Frei" while the port is held; a yellow "Getrennt" with lostHint
// as the hover text while the chosen port is lost, with F12 disabled.
void ShowBarrierLamp(const BarrierLampControls& controls, bool visible, bool lost, bool locked,
                     const QString& lostHint);
