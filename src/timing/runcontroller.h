#pragma once

#include "platform/base/localclock.h"
#include "platform/base/tickcount.h"
#include "timing/settings.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

enum class RunState { Ready, Lapping, FinalLeg, Stopped };

enum class RunCommand { Start, Lap, Stop, Reset };

// Face colours of the run buttons; ButtonFace is the system's button colour.
enum class Face { ButtonFace, Green, Navy, Red, Black };

// Windows colour value of a face; ButtonFace has none of its own.
TColor FaceColor(Face face);

struct RunButton {
    bool enabled = false;
    Face face = Face::ButtonFace;
    QString caption;
};

enum class FocusTarget { None, Start, Lap, Stop, Reset };

// What the run buttons and the controls that follow the run state show.
// The window applies it whole; each menu twin follows its button.
struct RunControls {
    RunButton start{true, Face::Green, QStringLiteral("START")};
    RunButton lap{false, Face::ButtonFace, QStringLiteral("LAP")};
    RunButton stop{false, Face::ButtonFace, QStringLiteral("STOPP")};
    RunButton reset{false, Face::ButtonFace, QStringLiteral("00:00")};
    bool clockRunning = false;
    bool cfgEnabled = true;          // bCFG
    bool participantEnabled = true;  // seStartN and editStartN
    bool deleteRowEnabled = false;   // mDeleteRow, off until the first RESET or load
};

// Everything a run command does outside its own state, provided by the main
// window (and by a recording fake in tests).
class IRunHost {
  public:
    virtual ~IRunHost() = default;
    virtual void ApplyRunControls(const RunControls& controls) = 0;
    virtual void SetRunFocus(FocusTarget target) = 0;
    virtual void LockBarrier(bool arm) = 0;
    virtual void ShowTime(std::int32_t ms) = 0;  // time panel, milliseconds
    virtual void ShowSpeed(std::int32_t s) = 0;  // speed panel, thousandths of a km/h
    virtual void ProcessPendingMessages() = 0;   // lets the panels repaint
    virtual void AddProtocolRow(const QString& c0, const QString& c1, const QString& c2) = 0;
    virtual int ProtocolRowCount() const = 0;        // header included
    virtual void LayoutFinishedRun(int topRow) = 0;  // end-of-run columns, top row, selection
    virtual bool AskYesNo(const QString& question) = 0;
    virtual int StartNumber() const = 0;
    virtual QString NameBoxText() const = 0;
    virtual void NextParticipant() = 0;
};

// Distance in tenths of a metre at LAP n: round-half-even of Length*n*10/(Laps+1).
std::int64_t LapDistanceTenths(std::int32_t length, std::int32_t laps, std::int32_t n);

// Average speed in thousandths of a km/h over tenths-of-metres in elapsed ms.
// 0 ms (or less) gives 0; a result beyond 32 bits is clamped.
std::int32_t SpeedThousandths(std::int64_t distanceTenths, std::int32_t elapsedMs);

// The name part of the name box: after the first TAB, or failing that the
// first space, trimmed of blanks and control characters; inside it, each run
// of control characters (TAB, CR, LF, below 0x20, DEL) becomes one space.
QString ParticipantName(const QString& nameBoxText);

// The run state machine: START, LAP, STOP and RESET with their ticks,
// distances, speeds and protocol rows.
class RunController {
  public:
    RunController(IRunHost& host, const platform::ITickSource& ticks,
                  const platform::ILocalClock& clock, const TSettings& settings);

    RunState State() const { return state_; }
    const RunControls& Controls() const { return controls_; }
    bool ClockRunning() const { return controls_.clockRunning; }
    bool IsEnabled(RunCommand command) const;
    std::int32_t LapCount() const { return lapCount_; }
    std::uint32_t StartTick() const { return startTick_; }

    // Regional decimal separator of distances and speeds.
    void SetDecimalSeparator(QChar sep) { sep_ = sep; }
    // Kilometre decimals of lap distances, chosen from the current settings.
    void ChooseKmFormat();
    int KmDecimals() const { return kmDecimals_; }

    // Runs a command's click handler. tick, when given, is the moment the
    // command was caused (a light-barrier edge); otherwise the command takes
    // the tick count itself. A command caused while another one is still at
    // work (inside its repaint or a question) runs right after it, with the
    // tick of its own moment, if it is then still available.
    void Press(RunCommand command, std::optional<std::uint32_t> tick = std::nullopt);

    // The menu route: runs the command only while it is enabled.
    bool PressIfEnabled(RunCommand command, std::optional<std::uint32_t> tick = std::nullopt);

    // Display clock tick: elapsed time of the running run, for the time panel.
    void ClockTimer();

    // Delete-row command state, also switched by loading a protocol file.
    void SetDeleteRowEnabled(bool enabled);

  private:
    void Run(RunCommand command, std::uint32_t tick);
    void Start(std::uint32_t tick);
    void Lap(std::uint32_t tick);
    void Stop(std::uint32_t tick);
    void Reset();
    void Apply();

    IRunHost& host_;
    const platform::ITickSource& ticks_;
    const platform::ILocalClock& clock_;
    const TSettings& settings_;

    RunState state_ = RunState::Ready;
    RunControls controls_;
    std::uint32_t startTick_ = 0;
    std::uint32_t stopTick_ = 0;
    std::int32_t lapCount_ = 0;
    int kmDecimals_ = 0;
    QChar sep_ = QLatin1Char(',');

    struct Deferred {
        RunCommand command;
        std::uint32_t tick;
    };
    bool busy_ = false;
    std::deque<Deferred> deferred_;
};
