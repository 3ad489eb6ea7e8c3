#pragma once

// A private X server with a window manager (openbox) for tests that meet
// the window as a user does, with real keyboard focus and pop-up grabs.
// Ready once openbox has claimed the screen; ended with this object.
#include "support/xvfbserver.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class ManagedXvfb {
  public:
    ManagedXvfb() {
        if (xvfb_.Display().empty()) {
            return;
        }
        setenv("DISPLAY", xvfb_.Display().c_str(), 1);
        const char* wm[] = {"openbox", "--sm-disable", nullptr};
        if (posix_spawnp(&wm_, "openbox", nullptr, nullptr, const_cast<char**>(wm), environ) != 0) {
            wm_ = -1;
            return;
        }
        for (int i = 0; i < 200; ++i) {
            if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                            "grep -q 'window id'") == 0) {
                ready_ = true;
                return;
            }
            usleep(50000);
        }
    }
    ~ManagedXvfb() {
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
    }
    ManagedXvfb(const ManagedXvfb&) = delete;
    ManagedXvfb& operator=(const ManagedXvfb&) = delete;

    bool Ready() const { return ready_; }

  private:
    XvfbServer xvfb_;
    pid_t wm_ = -1;
    bool ready_ = false;
};
