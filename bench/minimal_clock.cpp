// The floor of a 10 ms display: a minimal Qt Widgets program that repaints
// one digit-sized widget (45 x 89 pixels, opaque, at once with repaint())
// every 10 ms, cycling through ten pictures made beforehand. window_bench
// runs it under the same X server and in the same environment as the
// program's own clock and sets the two side by side.
//
//   minimal_clock [seconds, default 20]
//
// Waits 1.5 s for the window to settle, measures for the given seconds and
// prints one line: "cpu=<% of a core> wakeups=<per s> writes=<per s>
// repaints=<per s> server=<X server % of a core>" (PISTAVO_XSERVER_PID names
// the X server).
#include "benchtable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

class Digit : public QWidget {
  public:
    explicit Digit(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(8, 3, 45, 89);
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            pictures_[i] = QImage(45, 89, QImage::Format_RGB32);
            pictures_[i].fill(QColor::fromHsv(static_cast<int>(i) * 36, 255, 255));
        }
    }
    void Step() {
        value_ = (value_ + 1) % 10;
        repaint();
        ++repaints;
    }
    int repaints = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), pictures_[static_cast<std::size_t>(value_)]);
    }

  private:
    std::array<QImage, 10> pictures_;
    int value_ = 0;
};

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const long serverPid = qEnvironmentVariableIntValue("PISTAVO_XSERVER_PID");
    QWidget window;
    window.resize(288, 122);
    Digit digit(&window);
    window.show();
    QTimer clock;
    clock.setInterval(10);
    clock.setTimerType(Qt::PreciseTimer);
    QObject::connect(&clock, &QTimer::timeout, [&digit] { digit.Step(); });
    clock.start();
    Wait(1500);

    const int repaints0 = digit.repaints;
    const double server0 = bench::ProcessCpuSeconds(serverPid);
    const auto before = bench::ProcessUsage::Now();
    QElapsedTimer wall;
    wall.start();
    Wait(seconds * 1000);
    const auto after = bench::ProcessUsage::Now();
    const double s = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf("cpu=%.4f wakeups=%.2f writes=%.2f repaints=%.2f server=%.4f\n",
                100.0 * (after.cpuSeconds - before.cpuSeconds) / s,
                static_cast<double>(after.voluntarySwitches - before.voluntarySwitches) / s,
                static_cast<double>(after.writeCalls - before.writeCalls) / s,
                (digit.repaints - repaints0) / s,
                100.0 * (bench::ProcessCpuSeconds(serverPid) - server0) / s);
    return 0;
}
