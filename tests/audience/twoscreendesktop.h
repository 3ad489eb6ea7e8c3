#pragma once

// The desk of an operator with a second screen, for tests that meet the
// audience display as the user does: a private Xvfb whose one wide screen is
// split into two monitors (1280x1024 "left" and a 1920x1080 television
// "right"), openbox managing the windows, the real main window.
#include "app/audiencewiring.h"
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "audience/audiencewindow.h"
#include "timepaneltext.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <string>
#include <vector>

extern char** environ;

// How long a test waits for the X server and the window manager. Every wait
// ends as soon as its condition holds; this only bounds a failing one, and
// is generous because a loaded machine makes openbox answer late.
constexpr int kWaitMs = 20000;

inline pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

inline bool RunTool(std::vector<std::string> args) {
    const pid_t pid = Spawn(std::move(args));
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Xvfb on the first free display (it reports the number itself), split into
// two monitors through RandR, with openbox managing the windows.
class TwoScreenDesktop {
  public:
    TwoScreenDesktop() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "3200x1080x24",
                       "-nolisten", "tcp", "-noreset"});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (xvfb_ > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        // The server's own output becomes the left monitor; the right one
        // is a monitor of its own, as a second output would give.
        if (!RunTool({"xrandr", "--setmonitor", "left", "1280/338x1024/270+0+0", "screen"}) ||
            !RunTool({"xrandr", "--setmonitor", "right", "1920/1210x1080/680+1280+0", "none"})) {
            display_.clear();
            return;
        }
        // Ready once it manages windows: openbox claims the screen before it
        // has finished starting, and now and then does not frame a window
        // for a long time; a probe window is framed once it does, else
        // openbox is started anew.
        bool ready = false;
        for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
            if (wm_ > 0) {
                kill(wm_, SIGTERM);
                waitpid(wm_, nullptr, 0);
            }
            wm_ = Spawn({"openbox", "--sm-disable"});
            const pid_t probe = Spawn({"xmessage", "-title", "pistavo-probe", "probe"});
            for (int i = 0; i < kWaitMs / 50 && probe > 0 && !ready; ++i) {
                ready = RunTool({"sh", "-c",
                                 "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\" && "
                                 "xprop -name pistavo-probe _NET_FRAME_EXTENTS | grep -q ="});
                if (!ready) {
                    usleep(50000);
                }
            }
            if (probe > 0) {
                kill(probe, SIGTERM);
                waitpid(probe, nullptr, 0);
            }
        }
        if (!ready) {
            display_.clear();
        }
    }
    ~TwoScreenDesktop() {
        for (pid_t pid : {wm_, xvfb_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    TwoScreenDesktop(const TwoScreenDesktop&) = delete;
    TwoScreenDesktop& operator=(const TwoScreenDesktop&) = delete;

    const std::string& Display() const { return display_; }

  private:
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    std::string display_;
};

// A top-level window as the window manager and the X server keep it, read
// with xprop and xwininfo: Qt caches the frame's margins and may answer
// with those of a frame the window manager has since replaced.
struct XPlacement {
    bool fullScreen = false;  // _NET_WM_STATE_FULLSCREEN set by the window manager
    QRect client;             // the window itself, in root coordinates
    QMargins frame;           // _NET_FRAME_EXTENTS: the decoration around it
    QRect Outer() const { return client.marginsAdded(frame); }
    QString Describe() const {
        const QRect o = Outer();
        return QStringLiteral("%1 frame %2,%3 %4x%5")
            .arg(fullScreen ? "full screen" : "not full screen")
            .arg(o.x())
            .arg(o.y())
            .arg(o.width())
            .arg(o.height());
    }
};

inline QString ToolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) ? QString::fromLocal8Bit(p.readAllStandardOutput()) : QString();
}

inline XPlacement PlacementOf(const QWidget* window) {
    XPlacement x;
    const QString id = QString::number(window->winId());
    const QString props = ToolOutput("xprop", {"-id", id, "_NET_WM_STATE", "_NET_FRAME_EXTENTS"});
    x.fullScreen = props.contains("_NET_WM_STATE_FULLSCREEN");
    const QRegularExpressionMatch extents =
        QRegularExpression("_NET_FRAME_EXTENTS\\(CARDINAL\\) = (\\d+), (\\d+), (\\d+), (\\d+)")
            .match(props);
    if (extents.hasMatch()) {
        x.frame = QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
                           extents.captured(2).toInt(), extents.captured(4).toInt());
    }
    const QString info = ToolOutput("xwininfo", {"-id", id});
    const auto field = [&](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)))
                .match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    x.client = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                     field("Height"));
    return x;
}

// Full screen on this area as the user sees it: the window manager has the
// window full screen, without decoration, covering exactly the area, and Qt
// agrees.
inline bool FillsAsFullScreen(const QWidget* window, const QRect& area) {
    if (!window->isFullScreen() || window->geometry() != area) {
        return false;
    }
    const XPlacement x = PlacementOf(window);
    return x.fullScreen && x.frame.isNull() && x.client == area;
}

inline QScreen* ScreenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name) {
            return s;
        }
    }
    return nullptr;
}

// What the X server shows of a widget, in the colours its own painting has.
inline QImage OnScreen(QWidget* widget) {
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QScreen* screen = QGuiApplication::screenAt(global.center());
    const QPoint local = global.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, local.x(), local.y(), global.width(), global.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QImage Painted(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline int CountColor(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
        }
    }
    return n;
}

class TwoScreenTest : public WindowTest {
  protected:
    // A test that unplugs the television plugs it in again for the next.
    void TearDown() override {
        form.reset();
        if (QGuiApplication::platformName() == "xcb" && QGuiApplication::screens().size() == 1) {
            RunTool({"xrandr", "--setmonitor", "right", "1920/1210x1080/680+1280+0", "none"});
            static_cast<void>(
                QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, kWaitMs));
        }
    }

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb" || QGuiApplication::screens().size() != 2) {
            GTEST_SKIP() << "two-screen desktop not available";
        }
        // The window manager keeps a new window from taking the keyboard on
        // its own; the operator's click is what activates it here.
        form = std::make_unique<TFormMain>(services);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), kWaitMs));
        ASSERT_TRUE(
            RunTool({"xdotool", "windowactivate", "--sync", std::to_string(form->winId())}));
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWaitMs));
    }

    audience::AudienceWindow* Shown() { return form->Audience().Display().Window(); }

    // Lets the X server and the window manager catch up, then checks that
    // the keyboard stayed with the main window.
    void Settle() {
        QTest::qWait(0);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, kWaitMs))
            << "the keyboard left the main window";
    }

    QString MainPanelText() { return TimePanelText(*form->PanelTimerOwner); }

    // Waits until the X server shows what the widget paints.
    bool ShowsAsPainted(QWidget* widget) {
        return QTest::qWaitFor([&] { return OnScreen(widget) == Painted(widget); }, kWaitMs);
    }

    void SaveShot(const QString& name, QScreen* screen) {
        const QString folder = qEnvironmentVariable("PISTAVO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            screen->grabWindow(0).save(QDir(folder).filePath(name));
        }
    }
};
