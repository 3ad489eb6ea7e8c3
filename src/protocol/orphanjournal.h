#pragma once

#include "protocol/journalrecord.h"

#include <QString>

#include <vector>

// A journal that a program left behind without closing it: it crashed, was
// killed or lost its power. Holds the file's lock while it exists, so two
// programs starting together never both offer it.
class OrphanJournal {
  public:
    // Orphans in folder, newest first. Journals of running programs are
    // left alone.
    static std::vector<OrphanJournal> Find(const QString& folder);

    OrphanJournal(OrphanJournal&& other) noexcept;
    OrphanJournal& operator=(OrphanJournal&& other) noexcept;
    ~OrphanJournal();

    const QString& FilePath() const { return path_; }
    const JournalReplay& Replay() const { return replay_; }

    // Renames it to "kept-..." (nothing is destroyed) or removes it.
    bool KeepAside();
    bool Remove();

  private:
    OrphanJournal(int fd, QString path, JournalReplay replay);
    void Release();

    int fd_ = -1;
    QString path_;
    JournalReplay replay_;
};

// The name a journal at path is kept aside under: "session-" becomes
// "kept-"; a number is added when that name is taken.
QString KeptJournalPath(const QString& path);
