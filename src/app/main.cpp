// Until the main window exists: a console run of the run core, START, one LAP
// and STOP on the system clock, printing the protocol rows it produces.
#include "platform/localclock.h"
#include "platform/tickcount.h"
#include "timing/runcontroller.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

namespace {
class ConsoleHost final : public IRunHost {
public:
    void ApplyRunControls(const RunControls&) override {}
    void SetRunFocus(FocusTarget) override {}
    void LockBarrier(bool) override {}
    void ShowTime(std::int32_t) override {}
    void ShowSpeed(std::int32_t) override {}
    void ProcessPendingMessages() override {}
    void AddProtocolRow(const QString& a, const QString& b, const QString& c) override {
        QTextStream(stdout) << a << '\t' << b << '\t' << c << '\n';
        ++rows;
    }
    int ProtocolRowCount() const override { return rows + 1; }
    void LayoutFinishedRun(int) override {}
    bool AskYesNo(const QString&) override { return true; }
    int StartNumber() const override { return 1; }
    QString NameBoxText() const override { return QStringLiteral("1 Demo"); }
    void NextParticipant() override {}
    int rows = 0;
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TSettings settings;
    settings.Laps = 1;
    platform::SystemTickSource ticks;
    platform::SystemLocalClock clock;
    ConsoleHost host;
    RunController run(host, ticks, clock, settings);
    run.SetDecimalSeparator(platform::SystemRegionalFormats().decimalSeparator);
    run.ChooseKmFormat();
    run.PressIfEnabled(RunCommand::Start);
    QThread::msleep(300);
    run.PressIfEnabled(RunCommand::Lap);
    QThread::msleep(300);
    run.PressIfEnabled(RunCommand::Stop);
    return 0;
}
