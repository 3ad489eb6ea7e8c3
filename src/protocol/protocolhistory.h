#pragma once

#include "protocol/protocolrow.h"
#include "protocol/protocolstore.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// One change of the protocol, as the journal records it and replays it onto
// a store. Replaying the changes of a session in order gives its rows again.
struct ProtocolChange {
    enum class Kind {
        Append,   // rows[0] appended (an all-empty last row is filled)
        Delete,   // data rows top..bottom removed
        Clear,    // every data row removed
        Insert,   // rows put back before data row top (undo, recovery)
        Replace,  // every data row replaced by rows (a loaded file)
        Saved,    // the protocol as it stands was written to a file
    };
    Kind kind = Kind::Append;
    int top = 0;
    int bottom = 0;
    std::vector<ProtocolRow> rows;
    // Replace: when set, the rows are this store's data rows instead, so a
    // loaded file reaches the journal without a copy of its cells.
    std::shared_ptr<const ProtocolStore> source;

    static ProtocolChange Appended(const ProtocolRow& row) {
        return {Kind::Append, 0, 0, {row}, {}};
    }
    static ProtocolChange Deleted(int top, int bottom) {
        return {Kind::Delete, top, bottom, {}, {}};
    }
    static ProtocolChange Cleared() { return {Kind::Clear, 0, 0, {}, {}}; }
    static ProtocolChange Inserted(int at, std::vector<ProtocolRow> rows) {
        return {Kind::Insert, at, 0, std::move(rows), {}};
    }
    static ProtocolChange Replaced(std::vector<ProtocolRow> rows) {
        return {Kind::Replace, 0, 0, std::move(rows), {}};
    }
    static ProtocolChange Loaded(std::shared_ptr<const ProtocolStore> store) {
        return {Kind::Replace, 0, 0, {}, std::move(store)};
    }
    static ProtocolChange SavedMark() { return {Kind::Saved, 0, 0, {}, {}}; }

    friend bool operator==(const ProtocolChange&, const ProtocolChange&) = default;
};

// Whether the protocol holds rows that no file has: every change but a
// save or a load makes it unsaved; a protocol without text never counts.
class ProtocolSavedState {
  public:
    void Note(const ProtocolChange& change);
    bool Unsaved() const { return unsaved_; }

  private:
    bool unsaved_ = false;
};

// Applies change to store. False when it does not fit the store (a range
// beyond its rows, an append without a row): such a change was not made by
// this store's owner, and a replay stops there.
bool ApplyProtocolChange(ProtocolStore& store, const ProtocolChange& change);

// The rows that deletions and clears took, newest last, for Ctrl+Z. Each
// step remembers where its rows stood, so they go back to their place.
class ProtocolUndo {
  public:
    static constexpr std::size_t kDepth = 100;

    struct Step {
        int at = 1;
        std::vector<ProtocolRow> rows;
    };

    // Remembers rows taken from data row `at` on; the oldest step goes when
    // the stack is full.
    void Push(int at, std::vector<ProtocolRow> rows);
    std::optional<Step> Pop();
    bool Empty() const { return steps_.empty(); }
    std::size_t Size() const { return steps_.size(); }
    void Clear() { steps_.clear(); }

  private:
    std::deque<Step> steps_;
};
