/*
 * Turns SIGTERM and SIGHUP into a call of terminate on the event loop's thread. The constructor
 * creates a non-blocking self-pipe, installs a handler that writes one byte into it, and watches
 * the read end with a socket notifier; Arrived drains the pipe and calls terminate. The pipe and
 * the saved former handlers are globals, so only the first living instance sets anything up.
 */
#include "app/termsignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};  // the handler's only state: async-signal-safe writes
struct sigaction g_oldTerm {};
struct sigaction g_oldHup {};

extern "C" void OnTerminationSignal(int) {
    // The handler saves and restores errno because write may change it under the interrupted code.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignal::TerminationSignal(std::function<void()> terminate, QObject* parent)
    : QObject(parent), terminate_(std::move(terminate)) {
    // A second instance finds the pipe open and stays with Installed false and ownsPipe_ false;
    // O_NONBLOCK keeps the handler's write and Arrived's read loop from blocking.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    ownsPipe_ = true;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A signal ignored by whoever started the program (nohup) stays ignored.
    const auto take = [&action](int sig, struct sigaction& old) {
        if (::sigaction(sig, nullptr, &old) != 0) {
            return false;
        }
        // An ignored signal counts as taken without installing the handler.
        return old.sa_handler == SIG_IGN || ::sigaction(sig, &action, nullptr) == 0;
    };
    if (!take(SIGTERM, g_oldTerm)) {
        return;
    }
    if (!take(SIGHUP, g_oldHup)) {
        ::sigaction(SIGTERM, &g_oldTerm, nullptr);
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });
    installed_ = true;
}

// Handlers are restored before the notifier and pipe go, so no later signal writes into a closed
// pipe.
TerminationSignal::~TerminationSignal() {
    if (installed_) {
        ::sigaction(SIGTERM, &g_oldTerm, nullptr);
        ::sigaction(SIGHUP, &g_oldHup, nullptr);
        delete notifier_;
    }
    if (!ownsPipe_) {
        return;
    }
    for (int& fd : g_pipe) {
        ::close(fd);
        fd = -1;
    }
}

void TerminationSignal::Arrived() {
    char bytes[64];
    // Draining every byte folds several signals into one call and stops the notifier firing again.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (terminate_) {
        terminate_();
    }
}
