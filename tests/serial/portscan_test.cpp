/*
 * Checks the port scan, the start-up open and the helpers that read the scan's result. ProbePorts
 * packs its result into one word: the low 16 bits hold one bit per port found (COMn is bit n-1),
 * and the high 16 bits hold the highest number found.
 */
#include "serial/portscan.h"
#include "platform/serial/fakeserial.h"
#include "serial/comport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct ScanCase {
    const char* name;
    std::vector<int> ports;
    std::uint32_t word;
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, PresenceWordHoldsTheFoundPortsAndTheHighestNumber) {
    FakeSerialApi api;
    for (const int n : GetParam().ports) {
        api.AddPort(ComDeviceName(static_cast<std::uint8_t>(n)));
    }
    api.AddPort(QStringLiteral("COM17"));  // beyond the scan
    // For {1, 3} the low half is 0x0005, with bits 0 and 2 set, and the high half is 3, giving
    // 0x00030005. COM17 is set up on purpose and must never show up in the word.
    EXPECT_EQ(ProbePorts(api), GetParam().word);
    // Every handle the scan opened must be closed again.
    EXPECT_EQ(api.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Scan,
    ::testing::Values(
        ScanCase{"None", {}, 0x00000000}, ScanCase{"OneAndThree", {1, 3}, 0x00030005},
        ScanCase{"Sixteen", {16}, 0x00108000},
        ScanCase{"All", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x0010FFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scan, SkipsNamesThatAreNoCharacterDeviceOrAreHeldAndClosesEveryHandle) {
    FakeSerialApi api;
    api.AddPort(QStringLiteral("COM1"));
    api.AddPort(QStringLiteral("COM2"), FileType::Disk);  // a file of that name
    api.AddPort(QStringLiteral("COM4"));
    const CommHandle held = api.CreateFile(QStringLiteral("COM4"));  // another program
    // COM2 is a disk file and COM4 is already held, so neither is counted. Only COM1 is left,
    // which gives bit 0 and a highest number of 1.
    EXPECT_EQ(ProbePorts(api), 0x00010001u);
    // Only handles the scan could open are closed: COM1 and the disk file COM2. The open of the
    // held COM4 fails, so it is never closed.
    EXPECT_EQ(api.Calls().count(QStringLiteral("CloseHandle")), 2);  // COM1 and COM2
    api.CloseHandle(held);
    EXPECT_EQ(HighestPort(0x00030005), 3);
    EXPECT_TRUE(PortPresent(0x00030005, 3));
    EXPECT_FALSE(PortPresent(0x00030005, 2));
}

TEST(StartUpOpen, OpensTheStoredPortAndSwallowsFailures) {
    FakeSerialApi api;
    api.AddPort(QStringLiteral("COM3"));
    TComPort port(api);
    SetMainFormValues(port);
    int opened = 0;
    port.OnOpen = [&](TComPort&) { ++opened; };

    // Port 0 means no stored port, so no serial call is made at all.
    EXPECT_FALSE(OpenStoredPort(port, 0));
    EXPECT_TRUE(api.Calls().isEmpty());

    port.Reconnection().SetWatchedFolders({});
    // The failure is quiet, but the port is marked lost with its number kept, so reconnection
    // keeps trying.
    EXPECT_FALSE(OpenStoredPort(port, 2));  // absent: no message, but tried again
    EXPECT_EQ(port.Port(), 2);
    EXPECT_TRUE(port.Lost());
    EXPECT_TRUE(port.Reconnection().Active());
    api.FailNext(FakeSerialApi::Op::SetCommState, 87);
    // A failed SetCommState also counts as a failed open, so OnOpen must not fire. The next call
    // then succeeds.
    EXPECT_FALSE(OpenStoredPort(port, 3));
    EXPECT_EQ(opened, 0);

    EXPECT_TRUE(OpenStoredPort(port, 3));
    EXPECT_EQ(opened, 1);
}

}  // namespace
