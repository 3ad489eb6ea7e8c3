/*
 * Tests how PortMap turns COM names into device paths. The fixture fills one temporary folder with
 * empty device nodes and another with per-port type files, and each PortMap is built on those two
 * folders. The tests check which nodes get numbered and in what order, and how overrides and other
 * names are resolved. They also check that the numbered list is kept until Refresh, and how two
 * override lookups chain.
 */
#include "platform/serial/portmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class PortMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dev.isValid());
        ASSERT_TRUE(sys.isValid());
        // ttyS1 is a placeholder without a UART; ttyS3 has no type at all
        // and cannot be asked either (not a terminal).
        for (const auto& [name, type] : std::vector<std::pair<QString, QString>>{
                 {"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS2", "4"}, {"ttyS10", "4"}, {"ttyS3", ""}}) {
            Touch(dev.filePath(name));
            // ttyS3 gets no sys entry at all; by the expectations below, it and ttyS1 with type 0
            // are left out of the numbering, as are tty0 and ttyprintk.
            if (!type.isEmpty()) {
                QDir(sys.path()).mkpath(name);
                QFile f(sys.filePath(name + QStringLiteral("/type")));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(type.toLatin1() + '\n');
            }
        }
        for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyACM0", "tty0", "ttyprintk"}) {
            Touch(dev.filePath(QString::fromLatin1(name)));
        }
    }
    static void Touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString Dev(const char* name) const { return dev.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dev;
    QTemporaryDir sys;
};

TEST_F(PortMapTest, NumbersRealUartsThenUsbThenAcmInNumericOrder) {
    PortMap map({}, dev.path(), sys.path());
    // ttyS10 follows ttyS2, so the numbers compare as numbers, not as text; COM1 is the first
    // entry, COM4 the fourth, and COM7 lies past the six entries, giving an empty path.
    EXPECT_EQ(map.NumberedDevices(), (QStringList{Dev("ttyS0"), Dev("ttyS2"), Dev("ttyS10"),
                                                  Dev("ttyUSB0"), Dev("ttyUSB1"), Dev("ttyACM0")}));
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM1")), Dev("ttyS0"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("com4")), Dev("ttyUSB0"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("\\\\.\\COM6")), Dev("ttyACM0"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM7")), QString());
}

TEST_F(PortMapTest, OverridesWinAndOtherNamesStayAsTheyAre) {
    PortMap map([](int n) { return n == 2 ? QStringLiteral("/dev/serial/by-id/x") : QString(); },
                dev.path(), sys.path());
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM2")), QStringLiteral("/dev/serial/by-id/x"));
    // The override of COM2 does not shift the numbering: COM3 is still the third entry.
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM3")), Dev("ttyS10"));
    EXPECT_EQ(map.DevicePath(QStringLiteral("COM0")), QStringLiteral("COM0"));
    EXPECT_EQ(PortMap::ComNumber(QStringLiteral("COM12")), 12);
    // A leading zero makes the name no COM number.
    EXPECT_EQ(PortMap::ComNumber(QStringLiteral("COM01")), std::nullopt);
}

TEST_F(PortMapTest, TheListIsTakenOnceUntilRefreshed) {
    PortMap map({}, dev.path(), sys.path());
    ASSERT_EQ(map.NumberedDevices().size(), 6);
    // A new node stays unseen until Refresh.
    Touch(Dev("ttyACM1"));
    EXPECT_EQ(map.NumberedDevices().size(), 6);
    map.Refresh();
    EXPECT_EQ(map.NumberedDevices().size(), 7);
}

TEST(PortOverrides, ChainAsksTheStoreFirstThenTheEnvironment) {
    qputenv("PISTAVO_COM9", "sim:/tmp/x.sock");
    const PortOverrideLookup lookup = ChainPortOverrides(
        [](int n) { return n == 1 ? QStringLiteral("/dev/ttyUSB3") : QString(); },
        EnvironmentPortOverrides());
    EXPECT_EQ(lookup(1), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(lookup(9), QStringLiteral("sim:/tmp/x.sock"));
    EXPECT_EQ(lookup(2), QString());
    qunsetenv("PISTAVO_COM9");
}

}  // namespace
