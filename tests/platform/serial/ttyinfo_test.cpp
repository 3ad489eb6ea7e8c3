/*
 * Tests the tty lookups that read a sysfs tree, and that a COM port follows its adapter's by-id
 * name. A fixture builds a temporary tree of class/tty entries whose device links point into a USB
 * and a platform device folder, laid out as the kernel does. AdapterName and RequestLowLatency are
 * checked against that tree. The last test uses pseudo-terminals as adapters with by-id links to
 * them, and drives LinuxSerialApi through an unplug and a return.
 */
#include "platform/serial/ttyinfo.h"
#include "platform/serial/linuxserial.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace platform;

namespace {

void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sysfs tree as the kernel lays it out for an FTDI adapter (ttyUSB0, with
// a latency timer), a CDC modem (ttyACM0) and a built-in UART (ttyS0).
class SysTree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString usb = dir.filePath(QStringLiteral("devices/usb1/1-1"));
        WriteFile(usb + QStringLiteral("/product"), "FT232R USB UART\n");
        // ttyUSB0's device link ends at the tty folder under the interface, two levels below
        // product, while ttyACM0's ends at the interface itself, one level below, so the name is
        // found at either depth.
        WriteFile(usb + QStringLiteral("/1-1:1.0/ttyUSB0/latency_timer"), "16\n");
        const QString acm = dir.filePath(QStringLiteral("devices/usb1/1-2"));
        WriteFile(acm + QStringLiteral("/product"), "Barrier Controller\n");
        QDir().mkpath(acm + QStringLiteral("/1-2:1.0"));
        // The platform folder has no product file, which is why ttyS0 has no adapter name.
        QDir().mkpath(dir.filePath(QStringLiteral("devices/platform/serial8250")));
        for (const auto& [tty, target] : {std::pair{"ttyUSB0", "devices/usb1/1-1/1-1:1.0/ttyUSB0"},
                                          std::pair{"ttyACM0", "devices/usb1/1-2/1-2:1.0"},
                                          std::pair{"ttyS0", "devices/platform/serial8250"}}) {
            const QString ttyDir = sys() + QLatin1Char('/') + QLatin1String(tty);
            QDir().mkpath(ttyDir);
            ASSERT_TRUE(QFile::link(dir.filePath(QLatin1String(target)),
                                    ttyDir + QStringLiteral("/device")));
        }
    }
    QString sys() const { return dir.filePath(QStringLiteral("class/tty")); }

    QTemporaryDir dir;
};

TEST_F(SysTree, AdapterNamesComeFromTheUsbDeviceAboveTheTty) {
    EXPECT_EQ(AdapterName(QStringLiteral("/dev/ttyUSB0"), sys()),
              QStringLiteral("FT232R USB UART"));
    EXPECT_EQ(AdapterName(QStringLiteral("/dev/ttyACM0"), sys()),
              QStringLiteral("Barrier Controller"));
    EXPECT_EQ(AdapterName(QStringLiteral("/dev/ttyS0"), sys()), QString());
    EXPECT_EQ(AdapterName(QStringLiteral("/dev/ttyUSB7"), sys()), QString());
}

TEST_F(SysTree, LowLatencySetsAWritableLatencyTimerToOneMillisecond) {
    // With no serial driver behind the descriptor the driver flag stays off, yet the latency timer
    // is still written through sysfs, so the two parts do not depend on each other.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);  // no serial driver behind it
    ASSERT_GE(fd, 0);
    const LowLatency usb = RequestLowLatency(fd, QStringLiteral("/dev/ttyUSB0"), sys());
    EXPECT_FALSE(usb.driverFlag);
    EXPECT_EQ(usb.latencyTimerMs, 1);
    // Read back through the device link, this reaches the file the fixture wrote as 16.
    EXPECT_EQ(ReadFile(sys() + QStringLiteral("/ttyUSB0/device/latency_timer")).trimmed(), "1");

    const LowLatency uart = RequestLowLatency(fd, QStringLiteral("/dev/ttyS0"), sys());
    EXPECT_EQ(uart.latencyTimerMs, -1) << "no timer, nothing written";
    ::close(fd);
}

// A pseudo-terminal pair per "adapter"; the by-id folder links to them as
// udev would.
struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty() { ::close(master); }
    int master = -1;
    QString slave;
};

// COM1 was adapter A; A is unplugged and comes back under another node
// while adapter B took A's old node: COM1 is A again, never B.
TEST(SerialById, APortStaysWithItsAdapterWhereverItComesBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Pty a, b, aAgain;
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    const QString aLink = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    QDir().mkpath(byId);
    ASSERT_TRUE(QFile::link(a.slave, node));
    ASSERT_TRUE(QFile::link(a.slave, aLink));
    // The one folder serves as both device and sys folder, and the override sends COM1 to the
    // ttyUSB0 link, whose target is what DevicePath reports.
    PortMap map([&](int n) { return n == 1 ? node : QString(); }, dir.path(), dir.path());
    FakeTickSource ticks;
    LinuxSerialApi api(map, ticks);
    api.SetSystemFolders(byId, dir.filePath(QStringLiteral("sys")));

    CommHandle h = api.CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle);
    EXPECT_EQ(api.DevicePath(QStringLiteral("COM1")), a.slave);
    api.CloseHandle(h);

    // Unplugged: B takes the node, A's name is gone.
    QFile::remove(aLink);
    QFile::remove(node);
    ASSERT_TRUE(QFile::link(b.slave, node));
    // Although the node now leads to B, the open fails with file-not-found, so the port is bound
    // to A's by-id name from its first open, not to the node.
    EXPECT_EQ(api.CreateFile(QStringLiteral("COM1")), kInvalidCommHandle);
    EXPECT_EQ(api.GetLastError(), winerr::kFileNotFound);

    // A is back under a new node.
    ASSERT_TRUE(QFile::link(aAgain.slave, aLink));
    h = api.CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle);
    // With A's by-id link back, now pointing at a new pseudo-terminal, COM1 opens there.
    EXPECT_EQ(api.DevicePath(QStringLiteral("COM1")), aAgain.slave);
    EXPECT_EQ(SerialByIdLink(aAgain.slave, byId), aLink);
    // B has no by-id link in the folder, so none is found for it.
    EXPECT_EQ(SerialByIdLink(b.slave, byId), QString());
    api.CloseHandle(h);
}

}  // namespace
