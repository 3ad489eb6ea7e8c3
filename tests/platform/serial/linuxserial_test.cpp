/*
 * Tests LinuxSerialApi, which offers Win32-style comm calls over Linux devices that a PortMap
 * names by port number. These cover CreateFile, SetCommState with a DCB, comm masks and waits, and
 * GetLastError codes. PtyTest maps COM1 to a pseudo-terminal's slave, COM2 to a missing path and
 * COM3 to a plain file, then reads the applied termios back through the master. Endpoints named
 * sim: talk to a BarrierSimServer over a socket. Real hardware is tested only when an environment
 * variable names a device.
 */
#include "platform/serial/linuxserial.h"
#include "platform/serial/barriersim.h"
#include "platform/serial/termiosbridge.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <chrono>
#include <future>

using namespace platform;

namespace {

// Flags is passed through as given. The termios tests expect the Xon and Xoff characters 0x11 and
// 0x13 back as the start and stop characters.
DCB Dcb(std::uint32_t baud, std::uint8_t bits, std::uint8_t parity, std::uint8_t stop,
        std::uint32_t flags) {
    DCB d;
    d.DCBlength = 28;
    d.BaudRate = baud;
    d.Flags = flags;
    d.ByteSize = bits;
    d.Parity = parity;
    d.StopBits = stop;
    d.XonLim = 16;
    d.XoffLim = 1;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    return d;
}

// A pseudo-terminal stands in for a serial line where termios is concerned;
// the master side reads back what the slave was set to.
class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // grantpt and unlockpt must succeed before the slave named by ptsname can be opened.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = QString::fromLocal8Bit(ptsname(master));
        ASSERT_TRUE(dir.isValid());
        // Ports 1 to 3 map as described above. Any other number gives an empty path, which
        // CreateFile must answer with kFileNotFound (see COM9 below).
        map = std::make_unique<PortMap>(
            [this](int n) {
                if (n == 1)
                    return slave;
                if (n == 2)
                    return dir.filePath(QStringLiteral("missing"));
                if (n == 3)
                    return dir.filePath(QStringLiteral("file"));
                return QString();
            },
            dir.path(), dir.path());
        api = std::make_unique<LinuxSerialApi>(*map, ticks);
    }
    void TearDown() override {
        // The API is dropped before the master descriptor is closed, the reverse of SetUp.
        api.reset();
        ::close(master);
    }

    int master = -1;
    QString slave;
    QTemporaryDir dir;
    FakeTickSource ticks;
    std::unique_ptr<PortMap> map;
    std::unique_ptr<LinuxSerialApi> api;
};

TEST_F(PtyTest, MissingDeviceGivesCode2AndAHeldOneCode5) {
    EXPECT_EQ(api->CreateFile(QStringLiteral("COM2")), kInvalidCommHandle);
    EXPECT_EQ(api->GetLastError(), winerr::kFileNotFound);
    EXPECT_EQ(api->CreateFile(QStringLiteral("COM9")), kInvalidCommHandle);  // no such port
    EXPECT_EQ(api->GetLastError(), winerr::kFileNotFound);

    const CommHandle first = api->CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(first, kInvalidCommHandle);
    EXPECT_EQ(api->GetFileType(first), FileType::Char);
    // A port already held through this API refuses a second CreateFile with kAccessDenied until
    // the first handle is closed.
    EXPECT_EQ(api->CreateFile(QStringLiteral("COM1")), kInvalidCommHandle);
    EXPECT_EQ(api->GetLastError(), winerr::kAccessDenied);
    EXPECT_TRUE(api->CloseHandle(first));
    const CommHandle again = api->CreateFile(QStringLiteral("COM1"));
    EXPECT_NE(again, kInvalidCommHandle);
    api->CloseHandle(again);
}

TEST_F(PtyTest, AFileOfThePortsNameOpensButIsNoCharacterDevice) {
    QFile f(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const CommHandle h = api->CreateFile(QStringLiteral("COM3"));
    ASSERT_NE(h, kInvalidCommHandle);
    // A regular file opens as a port but reports FileType::Disk, not Char.
    EXPECT_EQ(api->GetFileType(h), FileType::Disk);
    api->CloseHandle(h);
}

struct LineCase {
    const char* name;
    DCB dcb;
    termios::LineSettings expected;
};

class PtyLine : public PtyTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PtyLine, DeviceSettingsBecomeRawTermios) {
    const CommHandle h = api->CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle);
    ASSERT_TRUE(api->SetCommState(h, GetParam().dcb)) << api->GetLastError();
    CommTimeouts t;
    ASSERT_TRUE(api->GetCommTimeouts(h, t));
    // Sets an all-ones ReadIntervalTimeout, keeping the other fields as read back; the check below
    // expects vmin and vtime both to come out 0.
    t.ReadIntervalTimeout = 0xFFFFFFFFu;
    ASSERT_TRUE(api->SetCommTimeouts(h, t));

    termios::LineSettings got;
    ASSERT_EQ(termios::Read(master, got), 0);
    const termios::LineSettings& e = GetParam().expected;
    EXPECT_EQ(got.outputBaud, e.outputBaud);
    // Input baud is compared with the expected output baud, because one rate is set for both
    // directions.
    EXPECT_EQ(got.inputBaud, e.outputBaud);
    // A pseudo-terminal always reports 8 bits without parity; the data
    // bits and the parity switch are checked on real hardware only.
    EXPECT_EQ(got.parityOdd, e.parityOdd);
    EXPECT_EQ(got.parityMarkSpace, e.parityMarkSpace);
    EXPECT_EQ(got.twoStopBits, e.twoStopBits);
    EXPECT_EQ(got.rtsCts, e.rtsCts);
    EXPECT_EQ(got.xonXoff, e.xonXoff);
    // Whatever the DCB, the line must come out raw: local, non-canonical and without echo.
    EXPECT_TRUE(got.local);
    EXPECT_FALSE(got.canonical);
    EXPECT_FALSE(got.echo);
    EXPECT_EQ(got.startChar, 0x11);
    EXPECT_EQ(got.stopChar, 0x13);
    EXPECT_EQ(got.vmin, 0);
    EXPECT_EQ(got.vtime, 0);
    api->CloseHandle(h);
}

// inputBaud and the control characters are left at their defaults, since the test checks them
// separately.
termios::LineSettings Line(std::uint32_t baud, int bits, bool par, bool odd, bool markSpace,
                           bool two, bool rtscts, bool xon) {
    termios::LineSettings s;
    s.outputBaud = baud;
    s.dataBits = bits;
    s.parityEnabled = par;
    s.parityOdd = odd;
    s.parityMarkSpace = markSpace;
    s.twoStopBits = two;
    s.rtsCts = rtscts;
    s.xonXoff = xon;
    return s;
}

// As the table shows, 1.5 stop bits with 5 data bits comes out as twoStopBits. Mark parity becomes
// odd plus markSpace, and space parity becomes markSpace alone. The rates 28800 and 256000 go
// through as given.
INSTANTIATE_TEST_SUITE_P(
    Termios, PtyLine,
    ::testing::Values(LineCase{"MainFormRtsCts", Dcb(9600, 5, NOPARITY, ONESTOPBIT, 0x2015),
                               Line(9600, 5, false, false, false, false, true, false)},
                      LineCase{"OneAndAHalfStopBitsWithFiveBits",
                               Dcb(110, 5, EVENPARITY, ONE5STOPBITS, 0x11),
                               Line(110, 5, true, false, false, true, false, false)},
                      LineCase{"UserRateOddTwoStop", Dcb(28800, 7, ODDPARITY, TWOSTOPBITS, 0x11),
                               Line(28800, 7, true, true, false, true, false, false)},
                      LineCase{"MarkParityXonXoff", Dcb(57600, 8, MARKPARITY, ONESTOPBIT, 0x0311),
                               Line(57600, 8, true, true, true, false, false, true)},
                      LineCase{"SpaceParity256000", Dcb(256000, 6, SPACEPARITY, ONESTOPBIT, 0x01),
                               Line(256000, 6, true, false, true, false, false, false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtyTest, SettingsTheLineCannotTakeAreRejectedWithCode87) {
    const CommHandle h = api->CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle);
    // Each of these must fail with kInvalidParameter: 9 data bits, 4 data bits, 1.5 stop bits with
    // 8 data bits, baud 0, and parity value 5.
    for (const DCB& bad :
         {Dcb(9600, 9, NOPARITY, ONESTOPBIT, 1), Dcb(9600, 4, NOPARITY, ONESTOPBIT, 1),
          Dcb(9600, 8, NOPARITY, ONE5STOPBITS, 1), Dcb(0, 8, NOPARITY, ONESTOPBIT, 1),
          Dcb(9600, 8, 5, ONESTOPBIT, 1)}) {
        EXPECT_FALSE(api->SetCommState(h, bad));
        EXPECT_EQ(api->GetLastError(), winerr::kInvalidParameter);
    }
    api->CloseHandle(h);
}

TEST_F(PtyTest, TheStopEventEndsAWaitOnALineWithoutModemLines) {
    const CommHandle h = api->CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle);
    ASSERT_TRUE(api->SetCommMask(h, EV_CTS | EV_DSR));
    auto wait = api->CreateCommWait(h);
    // CreateCommWait must return a waiter even on a line without modem lines.
    ASSERT_TRUE(wait);
    // Stop may come before the thread has entered Wait; the wait must still end as Stopped.
    auto waiting = std::async(std::launch::async, [&] {
        CommCompletion c;
        return wait->Wait(c);
    });
    wait->Stop();
    EXPECT_EQ(waiting.get(), WaitOutcome::Stopped);
    EXPECT_TRUE(api->PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR));
    EXPECT_TRUE(api->CloseHandle(h));
    // A second close of the same handle fails with kInvalidHandle.
    EXPECT_FALSE(api->CloseHandle(h));
    EXPECT_EQ(api->GetLastError(), winerr::kInvalidHandle);
}

// ---- simulator endpoints ------------------------------------------------------

TEST(SimEndpoint, AbsentGivesCode2AndTheLinesFollowTheSimulator) {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("s.sock"));
    // Every port number maps to sim: followed by the socket path.
    PortMap map([&](int) { return QStringLiteral("sim:") + socket; }, dir.path(), dir.path());
    FakeTickSource ticks(42);
    LinuxSerialApi api(map, ticks);
    // With no server listening yet, the endpoint counts as a missing device.
    EXPECT_EQ(api.CreateFile(QStringLiteral("COM1")), kInvalidCommHandle);
    EXPECT_EQ(api.GetLastError(), winerr::kFileNotFound);

    BarrierSimServer sim;
    ASSERT_EQ(sim.Listen(socket), QString());
    // Lines set before the open must already show in the first modem status read.
    sim.SetLines(MS_DSR_ON);
    const CommHandle h = api.CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle);
    std::uint32_t status = 0;
    ASSERT_TRUE(api.GetCommModemStatus(h, status));
    EXPECT_EQ(status, MS_DSR_ON);
    ASSERT_TRUE(api.SetCommMask(h, EV_CTS | EV_DSR));
    auto wait = api.CreateCommWait(h);
    sim.SetLines(MS_CTS_ON);  // DSR off, CTS on: one report of both, with the new word
    CommCompletion c;
    ASSERT_EQ(wait->Wait(c), WaitOutcome::Completed);
    EXPECT_EQ(c.events, EV_CTS | EV_DSR);
    EXPECT_EQ(c.modemStatus, MS_CTS_ON);
    // The tick is 42, the value the fake source was given at construction.
    EXPECT_EQ(c.tick, 42u);

    // Once the simulator drops the connection, both a wait and a status read fail.
    sim.Disconnect();
    EXPECT_EQ(wait->Wait(c), WaitOutcome::WaitFailed);
    EXPECT_FALSE(api.GetCommModemStatus(h, status));
    api.CloseHandle(h);
}

// ---- a real device, only when one is named ---------------------------------------

TEST(SerialHardware, OpensConfiguresAndStopsAWaitOnTheNamedDevice) {
    // Skipped unless an environment variable names the device.
    const QString device = qEnvironmentVariable("PISTAVO_TEST_SERIAL_DEVICE");
    if (device.isEmpty()) {
        GTEST_SKIP() << "set PISTAVO_TEST_SERIAL_DEVICE=/dev/ttyUSB0 to run";
    }
    PortMap map([&](int) { return device; });
    SystemTickSource ticks;
    LinuxSerialApi api(map, ticks);
    const CommHandle h = api.CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle) << api.GetLastError();
    EXPECT_EQ(api.GetFileType(h), FileType::Char);
    ASSERT_TRUE(api.SetCommState(h, Dcb(9600, 5, NOPARITY, ONESTOPBIT, 0x2015)))
        << api.GetLastError();
    termios::LineSettings got;
    // On real hardware the data bits are read back too, through the descriptor behind the handle.
    ASSERT_EQ(termios::Read(api.NativeDescriptor(h), got), 0);
    EXPECT_EQ(got.outputBaud, 9600u);
    EXPECT_EQ(got.dataBits, 5);
    EXPECT_TRUE(got.rtsCts);
    std::uint32_t status = 0;
    EXPECT_TRUE(api.GetCommModemStatus(h, status)) << api.GetLastError();

    ASSERT_TRUE(api.SetCommMask(h, EV_CTS | EV_DSR));
    auto wait = api.CreateCommWait(h);
    ASSERT_TRUE(wait);
    auto waiting = std::async(std::launch::async, [&] {
        CommCompletion c;
        WaitOutcome o;
        // Completions from real line changes are passed over; the first outcome other than
        // Completed is returned.
        while ((o = wait->Wait(c)) == WaitOutcome::Completed) {
        }
        return o;
    });
    // The blocked TIOCMIWAIT must give way to the stop signal; the stop is
    // repeated as the port component does until the waiter has noticed.
    while (waiting.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        wait->Stop();
    }
    EXPECT_EQ(waiting.get(), WaitOutcome::Stopped);
    api.CloseHandle(h);
}

}  // namespace
