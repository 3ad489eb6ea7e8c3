/*
 * Implements IRunHost by storing each request from the run core in public fields, which tests read
 * afterwards. It returns values tests set beforehand: answer, number and name. Two optional
 * callbacks let a test act at the moment the barrier is locked or pending messages are processed.
 */
#pragma once

// A stand-in for the main window that records what the run core asks of it.
#include "timing/runcontroller.h"

#include <QString>

#include <functional>
#include <vector>

struct RecordedRow {
    QString c0, c1, c2;
};

class RecordingRunHost final : public IRunHost {
  public:
    void ApplyRunControls(const RunControls& c) override { controls = c; }
    void SetRunFocus(FocusTarget target) override { focus = target; }
    // Each call is appended, so the vector keeps the order of arming and releasing.
    void LockBarrier(bool arm) override {
        locks.push_back(arm);
        if (onLockBarrier) {
            onLockBarrier(arm);
        }
    }
    void ShowTime(std::int32_t ms) override { time = ms; }
    void ShowSpeed(std::int32_t s) override { speed = s; }
    void ProcessPendingMessages() override {
        if (duringMessages) {
            duringMessages();
        }
    }
    void AddProtocolRow(const QString& a, const QString& b, const QString& c) override {
        rows.push_back({a, b, c});
    }
    // One more than the recorded rows, so an empty protocol reports 1.
    int ProtocolRowCount() const override { return static_cast<int>(rows.size()) + 1; }
    void LayoutFinishedRun(int top) override { topRow = top; }
    bool AskYesNo(const QString& q) override {
        questions.push_back(q);
        return answer;
    }
    int StartNumber() const override { return number; }
    QString NameBoxText() const override { return name; }
    void NextParticipant() override { ++nextParticipantCalls; }

    RunControls controls;
    FocusTarget focus = FocusTarget::None;
    std::vector<bool> locks;
    std::function<void(bool arm)> onLockBarrier;  // e.g. the light barrier's lock
    std::int32_t time = -1;
    std::int32_t speed = -1;
    std::vector<RecordedRow> rows;
    int topRow = -1;
    std::vector<QString> questions;
    bool answer = true;
    // Together with name, this gives a participant for runs that set none of their own.
    int number = 7;
    QString name = QStringLiteral("7 Anna");
    int nextParticipantCalls = 0;
    std::function<void()> duringMessages;
};
