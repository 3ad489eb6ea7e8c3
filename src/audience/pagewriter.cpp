#include "audience/pagewriter.h"

#include "platform/base/atomicfile.h"

namespace audience {

PageWriter::PageWriter(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), interval_(interval), thread_([this] { Run(); }) {}

PageWriter::~PageWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PageWriter::Submit(const QString& filePath, PageContent content) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Job{filePath, std::move(content)};
    }
    wake_.notify_all();
}

void PageWriter::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void PageWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (!pending_) {
            return;  // stopped with nothing left to write
        }
        // At most one write per interval; the page that waits meanwhile may
        // still be replaced by a newer one. On the way out it goes at once.
        if (!stop_ && lastWrite_) {
            const auto due = *lastWrite_ + interval_;
            if (std::chrono::steady_clock::now() < due) {
                wake_.wait_until(lock, due, [this] { return stop_; });
                continue;
            }
        }
        Job job = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        const QByteArray bytes = LivePageBytes(job.content);
        QString error;
        const bool ok = platform::WriteFileIntoFolder(job.filePath, bytes, &error);
        if (ok) {
            emit Written(job.filePath);
        } else {
            emit WriteFailed(job.filePath, error);
        }
        lock.lock();
        lastWrite_ = std::chrono::steady_clock::now();
        writing_ = false;
        idle_.notify_all();
    }
}

}  // namespace audience
