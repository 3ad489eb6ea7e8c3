// The main window's part in a run: the run buttons and their menu twins,
// the time display, the light-barrier lock and the participant.
#include "app/colorbutton.h"
#include "app/formmain.h"

#include <QAction>
#include <QApplication>

void TFormMain::mResetClick() {
    // A click of bRESET (none while it is disabled): its handler, question included.
    bRESET->click();
}

void TFormMain::bSTARTMouseDown() {
    run_->PressIfEnabled(RunCommand::Start);
}

void TFormMain::bSTOPMouseDown() {
    run_->PressIfEnabled(RunCommand::Stop);
}

void TFormMain::ApplyRunControls(const RunControls& c) {
    // Qt hands the focus of a control being disabled to the next one in the
    // tab order; parking it on the left panel instead keeps it from passing
    // through the name box, which would count as the operator leaving it.
    if (QWidget* focus = QApplication::focusWidget()) {
        const bool losesFocus =
            (focus == bSTART && !c.start.enabled) || (focus == bLAP && !c.lap.enabled) ||
            (focus == bSTOP && !c.stop.enabled) || (focus == bRESET && !c.reset.enabled) ||
            (focus == bCFG && !c.cfgEnabled);
        if (losesFocus) {
            PanelLeft->setFocus(Qt::OtherFocusReason);
        }
    }
    auto apply = [](TColorButton* button, QAction* twin, const RunButton& state) {
        button->setEnabled(state.enabled);
        twin->setEnabled(state.enabled);
        button->SetFace(state.face == Face::ButtonFace
                            ? std::nullopt
                            : std::optional<TColor>(FaceColor(state.face)));
        button->setText(state.caption);
    };
    apply(bSTART, mStart, c.start);
    apply(bLAP, mLap, c.lap);
    apply(bSTOP, mStop, c.stop);
    apply(bRESET, mReset, c.reset);
    bCFG->setEnabled(c.cfgEnabled);
    Participant->SetParticipantEnabled(c.participantEnabled);
    PanelProtokoll->SetDeleteRowEnabled(c.deleteRowEnabled);
    if (c.clockRunning && !Clock->isActive()) {
        Clock->start();
    } else if (!c.clockRunning && Clock->isActive()) {
        Clock->stop();
    }
    runControlsApplied_.Notify();
}

void TFormMain::SetRunFocus(FocusTarget target) {
    switch (target) {
        case FocusTarget::Start:
            bSTART->setFocus();
            break;
        case FocusTarget::Lap:
            bLAP->setFocus();
            break;
        case FocusTarget::Stop:
            bSTOP->setFocus();
            break;
        case FocusTarget::Reset:
            bRESET->setFocus();
            break;
        case FocusTarget::None:
            break;
    }
}

void TFormMain::LockBarrier(bool arm) {
    barrier_->LockBarrier(arm);
}

void TFormMain::LedSignalClick() {
    barrier_->LedSignalClick();
}

void TFormMain::ShowTime(std::int32_t ms) {
    PanelTimerOwner->ShowOnPanel(DisplayPanel::Time, ms);
    if (OnTimeShown) {
        OnTimeShown(ms);
    }
}

void TFormMain::ShowSpeed(std::int32_t s) {
    PanelTimerOwner->ShowOnPanel(DisplayPanel::Speed, s);
}

void TFormMain::ProcessPendingMessages() {
    QCoreApplication::processEvents();
}

int TFormMain::StartNumber() const {
    return Participant->StartNumber();
}

QString TFormMain::NameBoxText() const {
    return Participant->RunNameText();
}

void TFormMain::NextParticipant() {
    Participant->NextParticipant();
}
