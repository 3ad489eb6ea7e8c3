/*
 * Records whether the protocol holds unsaved changes, replays journal changes onto a store, and
 * keeps a bounded stack of removed rows for undo.
 */
#include "protocol/protocolhistory.h"

// Only the latest change counts: any change after a save or load sets the flag again, and each
// save or load clears it.
void ProtocolSavedState::Note(const ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    // A load counts as saved: its rows are in the file they came from.
    unsaved_ = change.kind != Kind::Saved && change.kind != Kind::Replace;
}

bool ApplyProtocolChange(ProtocolStore& store, const ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    switch (change.kind) {
        case Kind::Append:
            // An append must carry exactly one row.
            if (change.rows.size() != 1) {
                return false;
            }
            store.Append(change.rows.front());
            return true;
        case Kind::Delete:
            return store.DeleteRows(change.top, change.bottom);
        case Kind::Clear:
            store.Clear();
            return true;
        case Kind::Insert:
            return store.InsertRows(change.top, change.rows);
        case Kind::Replace:
            if (change.source) {
                // The source's Rows() include its header row, which is skipped so only data rows
                // replace this store's.
                const auto& rows = change.source->Rows();
                store.ReplaceDataRows(std::vector<ProtocolRow>(rows.begin() + 1, rows.end()));
            } else {
                store.ReplaceDataRows(change.rows);
            }
            return true;
        case Kind::Saved:
            return true;
    }
    // Reached only for a Kind value outside the listed ones.
    return false;
}

void ProtocolUndo::Push(int at, std::vector<ProtocolRow> rows) {
    // Nothing taken means nothing to undo, so no empty step is kept.
    if (rows.empty()) {
        return;
    }
    if (steps_.size() >= kDepth) {
        steps_.pop_front();
    }
    steps_.push_back({at, std::move(rows)});
}

std::optional<ProtocolUndo::Step> ProtocolUndo::Pop() {
    if (steps_.empty()) {
        return std::nullopt;
    }
    Step step = std::move(steps_.back());
    steps_.pop_back();
    return step;
}
