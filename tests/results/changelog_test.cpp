// The change log: one line per value changed, written in the transaction of
// the change it describes, and kept with the event file.
#include "results/changelog.h"
#include "results/eventstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace results;

namespace {

// Every change builder gets this time, and each record it returns must carry it.
const QDateTime kWhen(QDate(2026, 5, 1), QTime(9, 30, 15));

// make builds the records when the test runs; lines holds one "what | before | after" line per
// record, in order.
struct LogCase {
    const char* name;
    std::function<QList<ChangeRecord>()> make;
    QStringList lines;  // "what | before | after"
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangeLogTest : public ::testing::TestWithParam<LogCase> {};

// Each record's three fields are joined so that both the count and the order of the records are
// checked.
TEST_P(ChangeLogTest, OneLinePerValueChanged) {
    QStringList lines;
    for (const ChangeRecord& r : GetParam().make()) {
        EXPECT_EQ(r.time, kWhen);
        lines.append(r.what + " | " + r.before + " | " + r.after);
    }
    EXPECT_EQ(lines, GetParam().lines);
}

const QString kRun = QStringLiteral("Nr. 7 Max, Lauf 2, Start 9:05.07");

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeLogTest,
    ::testing::Values(
        LogCase{"pylons_typed",
                [] {
                    // From a default entry, only the pylons go from 0 to 2; the unchanged gate and
                    // status add no line.
                    return RunEntryChanges(kRun, {}, {2, 0, RunStatus::Auto}, kWhen);
                },
                {"Pylonen · Nr. 7 Max, Lauf 2, Start 9:05.07 | 0 | 2"}},
        LogCase{"status_and_gate_at_once",
                [] {
                    // Changing the gate and the status at once gives two lines, the gate first.
                    return RunEntryChanges(kRun, {1, 0, RunStatus::Auto},
                                           {1, 1, RunStatus::Disqualified}, kWhen);
                },
                {"Tore · Nr. 7 Max, Lauf 2, Start 9:05.07 | 0 | 1",
                 "Status · Nr. 7 Max, Lauf 2, Start 9:05.07 | automatisch | disqualifiziert"}},
        LogCase{"nothing_changed",
                [] {
                    // An unchanged entry gives no record at all.
                    return RunEntryChanges(kRun, {1, 0, RunStatus::Auto}, {1, 0, RunStatus::Auto},
                                           kWhen);
                },
                {}},
        LogCase{"class_given",
                [] {
                    // Only the class changed; an empty value shows as "–".
                    return ParticipantChanges(7, {"Max", "", "", ""}, {"Max", "A", "", ""}, kWhen);
                },
                {"Klasse · Nr. 7 | – | A"}},
        LogCase{
            "driver_disqualified_and_late",
            [] {
                // The default driver shows "–" for status and 1 for the starting round, so both
                // fields give a line.
                return DriverChanges(7, {}, {DriverStatus::Disqualified, 3}, kWhen);
            },
            {"Status des Fahrers · Nr. 7 | – | disqualifiziert", "ab Durchgang · Nr. 7 | 1 | 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeLog, WrittenWithItsChangeKeptBesideTheProtocolAndMergedOldestFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.wertung");
    const ChangeRecord pylons{kWhen, "Pylonen · Nr. 7", "0", "2"};
    const ChangeRecord never{kWhen.addSecs(1), "Tore · Nr. 7", "0", "1"};
    {
        // The store lives in its own block so it is gone before the file is opened again.
        auto store = EventStore::Open(path);
        store->Log(pylons);
        store->SetRunEntry("7|Max|9:05.07|0", {2, 0, RunStatus::Auto});
        // A record whose change never came (the program killed in between)
        // is not in the file.
        store->Log(never);
    }
    // Reopening shows that only the pylons record persisted; the record logged without a change
    // after it left nothing in the file.
    auto store = EventStore::Open(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Data().changes, QList<ChangeRecord>{pylons});

    const QString saved = dir.filePath("Lauf.wertung");
    // Writing and reading the event file keeps the change log.
    ASSERT_TRUE(WriteEventFile(saved, store->Data()));
    const auto read = ReadEventFile(saved);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->changes, QList<ChangeRecord>{pylons});

    // A restored session's log comes before this session's, once.
    auto now = EventStore::Open(QString());
    const ChangeRecord today{kWhen.addDays(1), "Klasse · Nr. 8", "–", "B"};
    now->Log(today);
    now->SetParticipant(8, {"Eva", "B", "", ""});
    // Merged twice, the restored records still appear once, and they come before this session's
    // record even though they were merged after it.
    now->MergeFrom(*read);
    now->MergeFrom(*read);
    EXPECT_EQ(now->Data().changes, (QList<ChangeRecord>{pylons, today}));
}

}  // namespace
