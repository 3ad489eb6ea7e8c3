#pragma once

#include <QString>

// The German words the voice says for a finished run.
namespace announce {

// A finished run as the result list knows it when it is announced.
struct FinishedResult {
    int startNumber = 0;
    // Seconds with a decimal comma as the lists show them ("45,12"); empty
    // when the run has no time.
    QString timeText;
    // The run's state when it is not scored ("nicht beendet", "Training"),
    // else empty.
    QString stateText;
    // Place in its class; 0 while the list does not rank it.
    int rank = 0;
    // The participant is not classified (disqualified, no valid run).
    bool notClassified = false;
    // The driver who is up next; 0 when not known.
    int nextStartNumber = 0;
};

// "45,12" -> "45 Komma 12"; "45,05" -> "45 Komma 0 5" (a voice reads "05" as
// five). Leading blanks and a missing fraction are fine; a text that is not
// a time comes back trimmed.
QString SpokenTime(const QString& timeText);

// "Startnummer 7, 45 Komma 12, Platz 2" and, when known, ", als Nächstes
// Startnummer 8".
QString AnnouncementText(const FinishedResult& result);

}  // namespace announce
