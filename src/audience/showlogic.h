#pragma once

#include "results/runs.h"
#include "results/scoring.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the audience display and the results page show, decided without a
// window: the run on the track, the last finished run, the standings page by
// page, and when each of them is due.
namespace audience {

// The leader of a class, the one to beat.
struct ClassLeader {
    int startNumber = 0;
    QString name;
    QString resultText;  // the leader's result as the list shows it
    bool total = false;  // a sum of runs rather than one run's time
};

// The participant of the run being timed, as the main window started it.
struct CurrentRun {
    int startNumber = 0;
    QString name;
    QString className;                    // as the lists caption it, "ohne Klasse" when none
    int lap = 0;                          // the participant's run number, 0 while not known
    std::optional<ClassLeader> leader{};  // whom to beat; none before the class has a result
};

// A finished run as the result list scores it.
struct FinishedRun {
    int startNumber = 0;
    QString name;
    QString className;
    int lap = 0;
    QString rawText;      // the time as the protocol shows it
    QString penaltyText;  // "+3,00 (1 Pylone)", empty without penalties
    QString resultText;   // raw time plus penalties, or the run's state ("nicht beendet")
    int rank = 0;         // in the class list; 0 when not ranked
    QString gapText;      // to the class leader, empty for the leader
    QString note;         // "nicht gewertet: ..." when the participant is not classified
};

// The run that ended with the newest "Stopp:" row: the last run block of the
// protocol, when it is timed. Its identity (ProtocolRun::key) finds it again
// after a deletion above it.
std::optional<QString> LastStoppedRunKey(const std::vector<results::ProtocolRun>& runs);

// The finished run with this identity in the result list; nothing when the
// run is gone (deleted, undone).
std::optional<FinishedRun> DescribeRun(const results::ResultList& list, const QString& runKey);

// One line of the standings: a class heading or a participant.
struct StandingsLine {
    bool heading = false;
    QString rank;  // "1.", empty when not classified
    QString number;
    QString name;
    QString result;      // total, or "nicht gewertet: ..." (the reason)
    QString gap;         // to the class leader
    bool entry = false;  // a start-list line: number, name and the class in result's place

    bool operator==(const StandingsLine&) const = default;
};

using StandingsPage = std::vector<StandingsLine>;

// The class standings split into pages of at most linesPerPage lines. A class
// begins with its heading; a class that goes on over a page break repeats its
// heading there ("Klasse A (Forts.)"), and no page ends with a lone heading.
// An empty result list gives no page.
std::vector<StandingsPage> PageStandings(const results::ResultList& list, int linesPerPage);

// The start list, shown before the first run: every participant the event
// knows, by start number, with the class; pages of at most linesPerPage.
std::vector<StandingsPage> PageStartList(const QMap<int, results::ParticipantInfo>& participants,
                                         int linesPerPage);

// The run number ("Lauf") of the participant's run being timed: the open
// run at the end of the protocol when it is theirs, else the one after
// their last.
int RunNumberOf(const std::vector<results::ProtocolRun>& runs, int startNumber);

// Whom a participant has to beat: the leader of the class list that holds
// them (or of the class named className when they have no list yet).
std::optional<ClassLeader> LeaderFor(const results::ResultList& list, int startNumber,
                                     const QString& className, results::ScoringRule rule);

// Text height in pixels for a display of this many pixels high: a line is a
// sixteenth of the height, 67 px on a 1080p television, whose capital
// letters (about 30 mm on a 55 inch set) read from 10 m. The running time
// takes a third of the height.
int TextPixelSize(int displayHeight);
int ClockPixelSize(int displayHeight);

enum class Show { Running, Finished, Standings };

// When each view is due. Times are milliseconds of a steady count.
class Schedule {
  public:
    static constexpr std::int64_t kDefaultHoldMs = 15000;
    static constexpr std::int64_t kPageMs = 8000;

    // How long a finished run stays up after STOP.
    void SetHoldMs(std::int64_t ms) { holdMs_ = ms < 0 ? 0 : ms; }
    std::int64_t HoldMs() const { return holdMs_; }

    void Started(const CurrentRun& run);
    // What is known of the run on the track grew (its run number, whom to beat).
    void Follow(const CurrentRun& run) { current_ = run; }
    void Stopped(std::int64_t nowMs);
    // The run is closed: a finished run stays up until its time is over, a
    // run reset while timing is forgotten.
    void Reset(std::int64_t nowMs);

    Show At(std::int64_t nowMs) const;
    // The standings page due at nowMs out of pageCount: pages turn every
    // kPageMs from the moment the standings came up.
    int PageAt(std::int64_t nowMs, int pageCount) const;

    const CurrentRun& Current() const { return current_; }

  private:
    enum class Phase { Idle, Timing, Stopped };
    Phase phase_ = Phase::Idle;
    CurrentRun current_;
    std::int64_t holdMs_ = kDefaultHoldMs;
    std::int64_t stoppedAt_ = 0;
    bool finishedShown_ = false;  // a stopped run whose time may still be running
    std::int64_t idleSince_ = 0;
};

}  // namespace audience
