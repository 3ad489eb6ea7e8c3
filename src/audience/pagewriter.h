#pragma once

#include "audience/livepage.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace audience {

// Writes the results page on a thread of its own, so that a slow disk or a
// network folder never holds up the clock or an edge. Only the newest page
// waiting is written, at most once per interval; each write replaces the
// file atomically, so a browser reading it sees the old page or the new one.
class PageWriter final : public QObject {
    Q_OBJECT
  public:
    explicit PageWriter(std::chrono::milliseconds interval = std::chrono::seconds(1),
                        QObject* parent = nullptr);
    // Writes a page still waiting, then ends the thread.
    ~PageWriter() override;
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Puts the page in line for filePath, replacing one that waits.
    void Submit(const QString& filePath, PageContent content);
    // Waits until nothing is waiting or being written.
    void Flush();

  signals:
    // Emitted from the writing thread; a connection to an object of the GUI
    // thread is queued.
    void Written(const QString& filePath);
    void WriteFailed(const QString& filePath, const QString& reason);

  private:
    void Run();

    struct Job {
        QString filePath;
        PageContent content;
    };
    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> pending_;
    bool writing_ = false;
    bool stop_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastWrite_;
    std::thread thread_;  // last: starts when everything above is there
};

}  // namespace audience
