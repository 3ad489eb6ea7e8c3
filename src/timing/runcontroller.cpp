/*
 * Carries out the run commands. Press takes the tick and queues a command that arrives while
 * another is still at work, and Run dispatches it to Start, Lap, Stop or Reset. Each of these sets
 * the RunControls, hands them to the host through Apply, and writes protocol rows whose distances
 * and speeds come from LapDistanceTenths and SpeedThousandths. State shared between the commands
 * is the start tick, the lap count, and the busy flag with its queue.
 */
#include "runcontroller.h"

#include "timing/formatting.h"

#include <cmath>
#include <limits>

namespace {

// Round to nearest, an exact half to the even neighbour (the default mode).
std::int64_t RoundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

bool IsControl(QChar ch) {
    // Control characters are those below 0x20, plus DEL.
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

// The same set as IsControl plus the space, used only for trimming the ends.
bool IsBlankOrControl(QChar ch) {
    return ch.unicode() <= 0x20 || ch.unicode() == 0x7F;
}

}  // namespace

// The values follow TColor's byte order, red lowest, so Red is 0x0000FF and Navy is 0x800000.
TColor FaceColor(Face face) {
    switch (face) {
        case Face::Green:
            return 0x008000;
        case Face::Navy:
            return 0x800000;
        case Face::Red:
            return 0x0000FF;
        case Face::Black:
            return 0x000000;
        case Face::ButtonFace:
            break;
    }
    return 0xFFFFFFFF;  // no colour of its own: the system's button face
}

std::int64_t LapDistanceTenths(std::int32_t length, std::int32_t laps, std::int32_t n) {
    // Negative laps count as 0, so there is always at least one section and the division never
    // goes by zero. Example: length 100, laps 5, n 2 gives 2000/6 = 333.33, rounded to 333 tenths;
    // length 1, laps 3, n 1 gives 10/4 = 2.5, rounded to 2.
    const double sections = static_cast<double>(laps < 0 ? 0 : laps) + 1.0;
    return RoundHalfEven(static_cast<double>(length) * n * 10.0 / sections);
}

std::int32_t SpeedThousandths(std::int64_t distanceTenths, std::int32_t elapsedMs) {
    // A LAP or STOP in the very tick of START has no measurable time; its
    // speed is shown and logged as 0 rather than dividing by zero.
    if (elapsedMs <= 0) {
        return 0;
    }
    const double metres = static_cast<double>(distanceTenths) / 10.0;
    // Example: 1000 tenths (100 m) in 12000 ms gives 100*36000/12000 = 300, that is 30 km/h; times
    // 100 this gives 30000 thousandths.
    const double v = metres * 36000.0 / elapsedMs;  // ten times km/h
    const double s = std::nearbyint(v * 100.0);
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    // The clamp comes before the cast because converting an out-of-range double to int32 is
    // undefined.
    return static_cast<std::int32_t>(s > kMax ? kMax : (s < kMin ? kMin : s));
}

QString ParticipantName(const QString& nameBoxText) {
    // A TAB takes precedence; only without one does the first space split. "12\tAnna Berg" and "12
    // Anna Berg" both give "Anna Berg", and text with neither keeps all of its text.
    qsizetype cut = nameBoxText.indexOf(QLatin1Char('\t'));
    if (cut < 0) {
        cut = nameBoxText.indexOf(QLatin1Char(' '));
    }
    QString rest = cut < 0 ? nameBoxText : nameBoxText.mid(cut + 1);
    qsizetype first = 0;
    qsizetype last = rest.size();
    // Trimming comes first, so a control run at either end is dropped rather than turned into a
    // space.
    while (first < last && IsBlankOrControl(rest.at(first))) {
        ++first;
    }
    while (last > first && IsBlankOrControl(rest.at(last - 1))) {
        --last;
    }
    // A TAB or line break inside the name would split its protocol row in
    // a saved file; each run of control characters becomes one space.
    QString name;
    name.reserve(last - first);
    // Example: "Anna\r\nBerg" gives "Anna Berg", because the inner loop swallows the whole CR LF
    // run.
    for (qsizetype i = first; i < last; ++i) {
        if (!IsControl(rest.at(i))) {
            name += rest.at(i);
            continue;
        }
        name += QLatin1Char(' ');
        while (i + 1 < last && IsControl(rest.at(i + 1))) {
            ++i;
        }
    }
    return name;
}

RunController::RunController(IRunHost& host, const platform::ITickSource& ticks,
                             const platform::ILocalClock& clock, const TSettings& settings)
    : host_(host), ticks_(ticks), clock_(clock), settings_(settings) {}

bool RunController::IsEnabled(RunCommand command) const {
    switch (command) {
        case RunCommand::Start:
            return controls_.start.enabled;
        case RunCommand::Lap:
            return controls_.lap.enabled;
        case RunCommand::Stop:
            return controls_.stop.enabled;
        case RunCommand::Reset:
            return controls_.reset.enabled;
    }
    return false;
}

void RunController::ChooseKmFormat() {
    kmDecimals_ = ::ChooseKmFormat(settings_.Length, settings_.Laps);
}

void RunController::SetDeleteRowEnabled(bool enabled) {
    if (controls_.deleteRowEnabled != enabled) {
        controls_.deleteRowEnabled = enabled;
        Apply();
    }
}

bool RunController::PressIfEnabled(RunCommand command, std::optional<std::uint32_t> tick) {
    // Only the command passed here is checked; commands queued inside Press are checked again when
    // they run.
    if (!IsEnabled(command)) {
        return false;
    }
    Press(command, tick);
    return true;
}

void RunController::Press(RunCommand command, std::optional<std::uint32_t> tick) {
    // The tick is taken first, before anything else happens.
    const std::uint32_t now = tick ? *tick : ticks_.GetTickCount();
    // busy_ is set only inside Run, so this holds only when a host callback (a repaint or a
    // question) re-enters Press. The command is queued with its own tick instead of running
    // nested.
    if (busy_) {
        deferred_.push_back({command, now});
        return;
    }
    Run(command, now);
    // Commands caused while this one was at work, in their order; one that
    // the finished command made unavailable is dropped, as a disabled
    // button would have been.
    while (!deferred_.empty()) {
        // The entry is copied before pop_front, because Run may queue more entries while it works.
        const Deferred next = deferred_.front();
        deferred_.pop_front();
        if (IsEnabled(next.command)) {
            Run(next.command, next.tick);
        }
    }
}

void RunController::Run(RunCommand command, std::uint32_t tick) {
    busy_ = true;
    // The guard clears busy_ on every way out of Run, including an exception from a host call, so
    // that later presses are not queued forever.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{busy_};
    switch (command) {
        case RunCommand::Start:
            Start(tick);
            break;
        case RunCommand::Lap:
            Lap(tick);
            break;
        case RunCommand::Stop:
            Stop(tick);
            break;
        case RunCommand::Reset:
            Reset();
            break;
    }
}

void RunController::Apply() {
    host_.ApplyRunControls(controls_);
}

void RunController::Start(std::uint32_t tick) {
    const std::int32_t laps = EffectiveLaps(settings_);
    startTick_ = tick;
    // A WaitStart of 0 means no lock time, so START does not lock the barrier.
    if (settings_.WaitStart != 0) {
        host_.LockBarrier(true);
    }
    controls_.clockRunning = true;
    controls_.start.enabled = false;
    controls_.start.face = Face::ButtonFace;
    controls_.reset.enabled = true;
    controls_.reset.face = Face::Black;
    // LAP is enabled only when there is at least one LAP point; otherwise STOP is the next command
    // and the run goes straight to FinalLeg.
    controls_.lap.enabled = laps > 0;
    controls_.lap.face = Face::Navy;
    controls_.stop.enabled = !controls_.lap.enabled;
    if (controls_.stop.enabled) {
        controls_.stop.face = Face::Red;
    }
    controls_.cfgEnabled = false;
    controls_.participantEnabled = false;
    // With Laps 1 the caption stays plain; from 2 on it counts the LAPs still to come, for example
    // "&LAP 5".
    if (controls_.lap.enabled && laps > 1) {
        controls_.lap.caption = QStringLiteral("&LAP ") + QString::number(laps);
    }
    state_ = laps > 0 ? RunState::Lapping : RunState::FinalLeg;
    Apply();

    // The protocol's start time is the local clock's time of day, while all elapsed times come
    // from the tick.
    const QString timeOfDay = TimeOfDayText(clock_.Now().time());
    const QString name = ParticipantName(host_.NameBoxText());
    host_.AddProtocolRow(QStringLiteral(" Nr.:"), QString::number(host_.StartNumber()), name);
    host_.AddProtocolRow(QStringLiteral("Start:"), timeOfDay, QString());

    host_.SetRunFocus(controls_.lap.enabled ? FocusTarget::Lap : FocusTarget::Stop);
    lapCount_ = 0;
    controls_.deleteRowEnabled = false;
    Apply();
}

void RunController::Lap(std::uint32_t tick) {
    ++lapCount_;
    const std::int32_t elapsed = platform::TickElapsed(startTick_, tick);
    host_.ShowTime(elapsed);
    if (settings_.WaitStart != 0) {
        host_.LockBarrier(true);
    }
    // Messages handled here may re-enter Press; because busy_ is set, those commands are queued
    // until this LAP has finished.
    host_.ProcessPendingMessages();

    const std::int32_t laps = EffectiveLaps(settings_);
    const std::int32_t length = EffectiveLength(settings_);
    // lapCount_ was incremented above, so the first LAP gives n = 1.
    const std::int64_t d = LapDistanceTenths(length, laps, lapCount_);
    const std::int32_t s = SpeedThousandths(d, elapsed);
    host_.ShowSpeed(s);
    host_.AddProtocolRow(LapDistanceText(d, length, laps, kmDecimals_, sep_),
                         ElapsedText(elapsed, settings_.Acc), LapSpeedText(s, sep_));

    if (laps > 1) {
        // Example: with Laps 5, the second LAP leaves the caption "&LAP 3".
        controls_.lap.caption = QStringLiteral("&LAP ") + QString::number(laps - lapCount_);
    }
    // After the last LAP point, STOP is the only command that moves the run forward.
    if (lapCount_ >= laps) {
        controls_.lap.caption = QStringLiteral("&LAP");
        controls_.lap.enabled = false;
        controls_.lap.face = Face::ButtonFace;
        controls_.stop.enabled = true;
        controls_.stop.face = Face::Red;
        state_ = RunState::FinalLeg;
        Apply();
        host_.SetRunFocus(FocusTarget::Stop);
    } else {
        Apply();
    }
}

void RunController::Stop(std::uint32_t tick) {
    stopTick_ = tick;
    // With arm false the lock time is not started here, unlike START and LAP.
    host_.LockBarrier(false);
    controls_.clockRunning = false;
    controls_.start.enabled = false;
    controls_.stop.enabled = false;
    controls_.stop.face = Face::ButtonFace;
    controls_.reset.enabled = true;
    controls_.reset.face = Face::Black;
    state_ = RunState::Stopped;
    Apply();

    const std::int32_t elapsed = platform::TickElapsed(startTick_, stopTick_);
    host_.ShowTime(elapsed);
    host_.ProcessPendingMessages();

    // STOP measures over the whole length: 100 m gives 1000 tenths.
    const std::int32_t s =
        SpeedThousandths(static_cast<std::int64_t>(EffectiveLength(settings_)) * 10, elapsed);
    host_.ShowSpeed(s);
    host_.AddProtocolRow(QStringLiteral("Stopp:"), ElapsedText(elapsed, settings_.Acc),
                         StopSpeedText(s, sep_));

    host_.SetRunFocus(FocusTarget::Reset);
    controls_.cfgEnabled = true;
    Apply();

    // The finished run's participant row; a protocol cleared or shortened
    // during the run cannot push it above the first data row.
    const int top = host_.ProtocolRowCount() - EffectiveLaps(settings_) - 3;
    host_.LayoutFinishedRun(top < 1 ? 1 : top);
}

void RunController::Reset() {
    // The question is asked only while the clock runs; after STOP the reset happens without
    // asking, and a "no" leaves everything unchanged.
    if (controls_.clockRunning && !host_.AskYesNo(QStringLiteral("Reset ?"))) {
        return;
    }
    controls_.clockRunning = false;
    host_.LockBarrier(false);
    controls_.cfgEnabled = true;
    controls_.start.enabled = true;
    controls_.start.face = Face::Green;
    controls_.stop.enabled = false;
    controls_.stop.face = Face::ButtonFace;
    controls_.reset.enabled = false;
    controls_.reset.face = Face::ButtonFace;
    controls_.participantEnabled = true;
    state_ = RunState::Ready;
    Apply();

    host_.NextParticipant();
    // The caption is restored only when Laps is above 1, since only then did Start or Lap change
    // it.
    if (EffectiveLaps(settings_) > 1) {
        controls_.lap.caption = QStringLiteral("&LAP");
    }
    controls_.lap.enabled = false;
    controls_.lap.face = Face::ButtonFace;
    Apply();

    host_.AddProtocolRow(QStringLiteral("-"), QString(), QString());
    host_.ShowTime(0);
    host_.ShowSpeed(0);
    host_.SetRunFocus(FocusTarget::Start);
    controls_.deleteRowEnabled = true;
    Apply();
}

void RunController::ClockTimer() {
    // After STOP the clock is off, so the panel keeps the time that Stop showed.
    if (controls_.clockRunning) {
        host_.ShowTime(platform::TickElapsed(startTick_, ticks_.GetTickCount()));
    }
}
