// The audience display as the operator meets it on a desk with a second
// screen: a private Xvfb whose one wide screen is split into two monitors
// (1280x1024 and a 1920x1080 television), a window manager, the real main
// window. The display opens full-screen on the chosen monitor, shows the
// running time of a run timed by keys, then the rank after STOP; what the X
// server shows is compared with what the windows paint and with the main
// window's time panel.
#include "app/audiencewiring.h"
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "audience/audiencewindow.h"
#include "display/colors.h"
#include "timepaneltext.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>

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

namespace {

pid_t Spawn(std::vector<std::string> args) {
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

bool RunTool(std::vector<std::string> args) {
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
        wm_ = Spawn({"openbox", "--sm-disable"});
        // Ready once it has claimed the screen.
        for (int i = 0; i < 200; ++i) {
            if (RunTool(
                    {"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\""})) {
                return;
            }
            usleep(50000);
        }
        display_.clear();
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

QScreen* ScreenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name) {
            return s;
        }
    }
    return nullptr;
}

// What the X server shows of a widget, in the colours its own painting has.
QImage OnScreen(QWidget* widget) {
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QScreen* screen = QGuiApplication::screenAt(global.center());
    const QPoint local = global.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, local.x(), local.y(), global.width(), global.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage Painted(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountColor(const QImage& image, QRgb color) {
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
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb" || QGuiApplication::screens().size() != 2) {
            GTEST_SKIP() << "two-screen desktop not available";
        }
        // The window manager keeps a new window from taking the keyboard on
        // its own; the operator's click is what activates it here.
        form = std::make_unique<TFormMain>(services);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(
            RunTool({"xdotool", "windowactivate", "--sync", std::to_string(form->winId())}));
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    audience::AudienceWindow* Shown() { return form->Audience().Display().Window(); }

    // Lets the X server and the window manager catch up, then checks that
    // the keyboard stayed with the main window.
    void Settle() {
        QTest::qWait(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }))
            << "the keyboard left the main window";
    }

    QString MainPanelText() { return TimePanelText(*form->PanelTimerOwner); }

    // Waits until the X server shows what the widget paints.
    bool ShowsAsPainted(QWidget* widget) {
        return QTest::qWaitFor([&] { return OnScreen(widget) == Painted(widget); }, 5000);
    }

    void SaveShot(const QString& name, QScreen* screen) {
        const QString folder = qEnvironmentVariable("PISTAVO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            screen->grabWindow(0).save(QDir(folder).filePath(name));
        }
    }
};

TEST_F(TwoScreenTest, OpensFullScreenOnTheChosenScreenAndShowsTheRunThenTheRank) {
    QScreen* tv = ScreenNamed(QStringLiteral("right"));
    ASSERT_TRUE(tv);
    form->Settings.Laps = 0;
    form->Settings.AnzeigeBildschirm = QStringLiteral("right");
    form->Results().Events().SetParticipants(
        {{7, {QStringLiteral("Meier"), QStringLiteral("Klasse A"), {}, {}}},
         {8, {QStringLiteral("Huber"), QStringLiteral("Klasse A"), {}, {}}}});
    form->Participant->seStartN()->setValue(7);
    form->Participant->editStartN()->setEditText(QStringLiteral("Meier"));

    Key(AudienceWiring::kFunctionKey);
    audience::AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->isFullScreen() && window->frameGeometry() == tv->geometry(); }, 5000))
        << "at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_EQ(window->screen(), tv);
    Settle();

    // A run timed by keys: the display's time is the main panel's.
    Key(Qt::Key_F5);
    ticks.Advance(12345);
    form->ClockTimer();
    Settle();
    EXPECT_EQ(window->Showing(), audience::Show::Running);
    EXPECT_EQ(window->Clock->Text(), MainPanelText());
    EXPECT_EQ(window->Clock->Text(), "012,34");
    ASSERT_TRUE(ShowsAsPainted(window->Clock));
    ASSERT_TRUE(ShowsAsPainted(form->PanelTimerOwner));
    // The same colours as the time panel: its background, its lit digits and
    // the dim leading zero, as the X server shows both.
    const QImage clock = OnScreen(window->Clock);
    const QImage panel = OnScreen(&form->PanelTimerOwner->Panel(DisplayPanel::Time));
    const DigitColors colors = form->PanelTimerOwner->TimeDigitColors();
    const QRgb background = QColorFromTColor(form->Settings.C0).rgb();
    for (QRgb color :
         {QColorFromTColor(colors.lit).rgb(), QColorFromTColor(colors.dim).rgb(), background}) {
        EXPECT_GT(CountColor(clock, color), 0) << std::hex << color;
        EXPECT_GT(CountColor(panel, color), 0) << std::hex << color;
    }
    // Letters for 10 m: the clock takes a third of the television's height.
    EXPECT_GE(window->Clock->height(), tv->geometry().height() / 3);
    SaveShot(QStringLiteral("anzeige-lauf.png"), tv);

    Key(Qt::Key_F9);
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "1."; }));
    EXPECT_EQ(window->Showing(), audience::Show::Finished);
    EXPECT_EQ(window->FinishedTime->text(), "12,34");  // as the protocol shows it
    ASSERT_TRUE(ShowsAsPainted(window->FinishedRank));
    ASSERT_TRUE(ShowsAsPainted(window->FinishedTime));
    SaveShot(QStringLiteral("anzeige-ergebnis.png"), tv);

    // The next participant: RESET, START, STOP, all by keys with the display up.
    Key(Qt::Key_0, Qt::AltModifier);
    form->Participant->seStartN()->setValue(8);
    form->Participant->editStartN()->setEditText(QStringLiteral("Huber"));
    Key(Qt::Key_F5);
    ticks.Advance(13000);
    Key(Qt::Key_F9);
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "2."; }));
    EXPECT_EQ(window->FinishedGap->text(), "+0,66");  // 13,00 - 12,34
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->frameGeometry(), tv->geometry());
}

}  // namespace

int main(int argc, char** argv) {
    const bool tools = !QStandardPaths::findExecutable("Xvfb").isEmpty() &&
                       !QStandardPaths::findExecutable("xrandr").isEmpty() &&
                       !QStandardPaths::findExecutable("openbox").isEmpty() &&
                       !QStandardPaths::findExecutable("xprop").isEmpty();
    if (!tools) {
        fprintf(stderr, "Xvfb, xrandr, openbox or xprop absent (scripts/install-deps)\n");
        return 0;
    }
    TwoScreenDesktop desktop;
    if (desktop.Display().empty()) {
        fprintf(stderr, "the two-screen desktop could not be started\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
