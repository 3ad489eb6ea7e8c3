#include "app/startlistsession.h"

#include "app/idlewriter.h"
#include "app/journalkeeper.h"
#include "platform/base/atomicfile.h"
#include "protocol/restoredrows.h"
#include "results/eventstore.h"
#include "startlist/participantentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSuffix = QStringLiteral(".startliste");
// Small: a start list of a thousand drivers is some 30 KB.
constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;

// "session-…" -> "kept-…", as the journal is named when kept aside.
QString KeptPath(const QString& path) {
    const QFileInfo info(path);
    QString name = info.fileName();
    if (name.startsWith(QStringLiteral("session-"))) {
        name = QStringLiteral("kept-") + name.mid(8);
    }
    QString candidate = info.absoluteDir().filePath(name);
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = info.absoluteDir().filePath(info.completeBaseName() + QLatin1Char('-') +
                                                QString::number(n) + kSuffix);
    }
    return candidate;
}

std::optional<QStringList> ReadEntries(const QString& path) {
    QFile file(path);
    if (file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        return std::nullopt;
    }
    QStringList entries;
    for (const QJsonValue& value : doc.object().value(QStringLiteral("eintraege")).toArray()) {
        entries << value.toString();
    }
    return entries;
}

}  // namespace

QString StartListSession::FilePathBesideJournal(const QString& journalPath) {
    QString path = journalPath;
    if (path.endsWith(QStringLiteral(".journal"))) {
        path.chop(8);
    }
    return path + kSuffix;
}

StartListSession::StartListSession(ParticipantEntry& entry, ProtocolJournalKeeper& keeper,
                                   results::EventStore& events, std::function<bool()> busy)
    : entry_(entry), keeper_(keeper), events_(events) {
    if (ProtocolJournal* journal = keeper_.Journal()) {
        path_ = FilePathBesideJournal(journal->FilePath());
    }
    writer_ = std::make_unique<IdleWriter>(
        500, std::move(busy), [this] { Write(); }, nullptr);
    for (auto it = events_.Data().participants.cbegin(); it != events_.Data().participants.cend();
         ++it) {
        knownNames_.insert(it.key(), it->name);
    }
    entry_.OnEntriesChanged = [this](ParticipantEntry&) {
        if (!path_.isEmpty()) {
            writer_->Request();
        }
    };

    ProtocolJournalKeeper::BesideJournal beside;
    beside.restore = [this](const QString& journalPath) {
        // The newest session restored is the first; its list wins.
        if (listRestored_) {
            return;
        }
        if (const auto entries = ReadEntries(FilePathBesideJournal(journalPath))) {
            entry_.SetEntries(*entries);
            listRestored_ = true;
        }
    };
    beside.done = [](const QString& journalPath, bool removed) {
        const QString file = FilePathBesideJournal(journalPath);
        if (!QFileInfo::exists(file)) {
            return;
        }
        if (removed) {
            QFile::remove(file);
        } else {
            QFile::rename(file, KeptPath(file));  // kept aside with its journal
        }
    };
    keeper_.AddBeside(std::move(beside));
    eventsChanged_ = events_.SubscribeChanged([this](results::EventStore&) { EventsChanged(); });
}

StartListSession::~StartListSession() {
    eventsChanged_.Reset();
    entry_.OnEntriesChanged = nullptr;
}

void StartListSession::EventsChanged() {
    // Only what changed since last time: a participant the start list
    // brought is in the box already, and one removed from the list stays
    // removed.
    QList<std::pair<int, QString>> changed;
    QMap<int, QString> now;
    const auto& participants = events_.Data().participants;
    for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
        now.insert(it.key(), it->name);
        const auto before = knownNames_.constFind(it.key());
        if (before == knownNames_.cend() || *before != it->name) {
            changed.append({it.key(), it->name});
        }
    }
    knownNames_ = std::move(now);
    if (!changed.isEmpty()) {
        entry_.AddParticipants(changed);
    }
}

void StartListSession::Restored(const std::vector<ProtocolRow>& rows) {
    if (resumed_) {
        // An older session, restored in front of the newest one's rows: it
        // moves only a counted start number on.
        if (entry_.Entries().isEmpty()) {
            if (const auto highest = HighestStartNumber(rows)) {
                entry_.ContinueAfter(*highest);
            }
        }
        return;
    }
    resumed_ = true;
    const RestoredRuns runs = RunsOf(rows);
    QList<std::pair<int, QString>> list;
    for (const RestoredRun& run : runs.runs) {
        list.append({run.number, run.name});
    }
    entry_.ResumeAfter(list, runs.lastCutOff);
}

void StartListSession::Write() {
    if (path_.isEmpty()) {
        return;
    }
    const QStringList entries = entry_.Entries();
    if (entries.isEmpty()) {
        QFile::remove(path_);
        return;
    }
    QJsonArray array;
    for (const QString& e : entries) {
        array.append(e);
    }
    // A failure costs the list only after a crash; the journal reports the disk's trouble.
    platform::WriteFileAtomically(
        path_, QJsonDocument(QJsonObject{{QStringLiteral("eintraege"), array}}).toJson(), nullptr,
        0600);
}

void StartListSession::Flush() {
    writer_->Flush();
}

void StartListSession::Finish() {
    writer_->Flush();
    if (path_.isEmpty() || !QFileInfo::exists(path_)) {
        return;
    }
    const QString journal = keeper_.Journal() ? keeper_.Journal()->FilePath() : QString();
    if (!journal.isEmpty() && QFileInfo::exists(journal)) {
        return;  // left for the next start, as the journal is
    }
    // Kept aside when the journal was; else the session is over.
    const QString keptJournal = QFileInfo(journal).absoluteDir().filePath(
        QFileInfo(KeptPath(path_)).completeBaseName() + QStringLiteral(".journal"));
    if (QFileInfo::exists(keptJournal)) {
        QFile::rename(path_, KeptPath(path_));
    } else {
        QFile::remove(path_);
    }
}
