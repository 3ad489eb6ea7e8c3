// Start-up and idle memory of the program beside a bare Qt Widgets window.
// Starts each program several times in the X server that DISPLAY names,
// measures from just before the start to the X server mapping its first
// window (a MapNotify seen on the root window), and reads the program's
// resident memory once it has settled. Both programs must sit beside this
// one: pistavo and bare_window.
//
//   startup_bench [repeats, default 9]
#include "benchtable.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string BesideMe(const std::string& name) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + name;
}

struct Start {
    double mapMs = 0;
    double residentMiB = 0;
};

// Runs program until its first window is mapped, then reads its memory
// after settleMs and ends it. A start that maps nothing within 20 s gives -1.
Start StartOnce(xcb_connection_t* x, const std::string& program, const std::string& home,
                int settleMs) {
    Start result;
    // Nothing left over from the previous start may count.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
        std::free(e);
    }
    const double t0 = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);  // the program's settings go there
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    result.mapMs = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (NowMs() - t0 < 20000) {
        xcb_generic_event_t* e = xcb_poll_for_event(x);
        if (!e) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{0, 10000};
            select(fd + 1, &set, nullptr, nullptr, &tv);
            continue;
        }
        const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
        std::free(e);
        if (mapped) {
            result.mapMs = NowMs() - t0;
            break;
        }
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    result.residentMiB = bench::ResidentMiB(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup_bench: no X server (DISPLAY)\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    char homeTemplate[] = "/tmp/pistavo-startup-XXXXXX";
    const std::string home = mkdtemp(homeTemplate) ? homeTemplate : "/tmp";

    struct Program {
        const char* name;
        std::vector<double> mapMs;
        std::vector<double> residentMiB;
    };
    std::vector<Program> programs = {{"pistavo", {}, {}}, {"bare_window", {}, {}}};
    // One unmeasured start each fills the file cache; then they take turns,
    // so a busy moment of the machine falls on both alike.
    for (Program& p : programs) {
        StartOnce(x, BesideMe(p.name), home, 200);
    }
    for (int i = 0; i < repeats; ++i) {
        for (Program& p : programs) {
            const Start s = StartOnce(x, BesideMe(p.name), home, 1500);
            if (s.mapMs >= 0) {
                p.mapMs.push_back(s.mapMs);
                p.residentMiB.push_back(s.residentMiB);
            }
        }
    }
    xcb_disconnect(x);
    const std::string cleanup = "rm -rf '" + home + "'";
    std::system(cleanup.c_str());

    const bench::Spread app = bench::SpreadOf(programs[0].mapMs);
    const bench::Spread bare = bench::SpreadOf(programs[1].mapMs);
    const bench::Spread appMiB = bench::SpreadOf(programs[0].residentMiB);
    const bench::Spread bareMiB = bench::SpreadOf(programs[1].residentMiB);
    const std::string b = "start-up (xcb, " + std::to_string(repeats) + " starts)";
    bench::Row(b, "start to first window mapped, min / median / max", app.Ms(),
               "bare Qt window " + bare.Ms(), bench::Ratio(app.median, bare.median), "< 1.5x");
    bench::Row("memory (xcb)", "resident, idle window (median)",
               bench::Fixed(appMiB.median, 1) + " MiB",
               "bare Qt window " + bench::Fixed(bareMiB.median, 1) + " MiB",
               "+" + bench::Fixed(appMiB.median - bareMiB.median, 1) + " MiB", "< +10 MiB");
    return 0;
}
