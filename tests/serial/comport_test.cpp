/*
 * These tests drive TComPort against a FakeSerialApi, which records every device call and lets a
 * test queue wait completions, line changes and failures. The first tests check pure translations:
 * the DCB built from the port properties, the baud ordinal table, data-bit clamping, event wait
 * masks and dispatch order. The fixture then opens COM1 with the main-form values and logs every
 * handler call, so each expected log fixes the order in which the worker's hand-over reaches the
 * message thread. The last group checks that a failing Open throws the right exception type and
 * text and leaves no handle open.
 */
#include "serial/comport.h"
#include "platform/serial/fakeserial.h"
#include "serialtestsupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <array>

using namespace platform;

namespace {

// ---- device settings --------------------------------------------------------

struct DcbCase {
    const char* name;
    // Runs on a fresh port before BuildDcb, so each case starts from the constructor defaults.
    std::function<void(TComPort&)> setup;
    // The whole flags word is compared at once; the XonXoff case, for example, clears 0x0010 from
    // the default 0x0011 and adds 0x0300.
    std::uint32_t flags;
    std::uint32_t baud;
    // The cases show this follows the write buffer size: a write size of 64 gives 16.
    std::uint16_t xonLim;
    std::uint8_t byteSize, parity, stopBits;
};

class DcbTable : public ::testing::TestWithParam<DcbCase> {};

TEST_P(DcbTable, FillsTheRecordFromTheProperties) {
    FakeSerialApi api;
    TComPort port(api);
    GetParam().setup(port);
    const DCB dcb = port.BuildDcb();
    // The record length is checked first, so a record filled at the wrong size fails at once.
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.Flags, GetParam().flags);
    EXPECT_EQ(dcb.BaudRate, GetParam().baud);
    EXPECT_EQ(dcb.XonLim, GetParam().xonLim);
    // XoffLim is 1 in every case, whatever the buffer sizes are.
    EXPECT_EQ(dcb.XoffLim, 1);
    EXPECT_EQ(dcb.ByteSize, GetParam().byteSize);
    EXPECT_EQ(dcb.Parity, GetParam().parity);
    EXPECT_EQ(dcb.StopBits, GetParam().stopBits);
    // These are the ASCII DC1 and DC3 control characters, and they are the same in every case.
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    // OR-ing the three characters checks in one expectation that each of them is zero.
    EXPECT_EQ(dcb.ErrorChar | dcb.EofChar | dcb.EvtChar, 0);
}

// The last argument names each instance after its case, so a failure shows which property setup
// broke.
INSTANTIATE_TEST_SUITE_P(
    ComPort, DcbTable,
    ::testing::Values(
        DcbCase{"MainForm", [](TComPort& p) { SetMainFormValues(p); }, 0x2015, 9600, 16, 5, 0, 0},
        DcbCase{"ConstructorDefaults", [](TComPort&) {}, 0x0011, 9600, 512, 8, 0, 0},
        DcbCase{"XonXoffWithoutDtr",
                [](TComPort& p) {
                    p.SetFlowControl(TFlowControl::fcXonXoff);
                    p.SetEnableDTR(false);
                },
                0x0301, 9600, 512, 8, 0, 0},
        DcbCase{"Br76500GivesBaud57600", [](TComPort& p) { p.SetBaudRate(TBaudRate::br76500); },
                0x0011, 57600, 512, 8, 0, 0},
        DcbCase{"UserRate",
                [](TComPort& p) {
                    // brUser makes BaudRate take the separate user value, here 28800, instead of a
                    // table entry.
                    p.SetBaudRate(TBaudRate::brUser);
                    p.SetBaudRateUser(28800);
                },
                0x0011, 28800, 512, 8, 0, 0},
        DcbCase{"ParityAndStopBitsAsOrdinalsParityNotChecked",
                [](TComPort& p) {
                    // Both values are stored as their enum ordinals, space parity giving 4 and two
                    // stop bits giving 2. The flags stay 0x0011, so choosing a parity does not
                    // switch on parity checking.
                    p.SetParity(TParity::prSpace);
                    p.SetStopBits(TStopBits::sbTwoStopBits);
                },
                0x0011, 9600, 512, 8, 4, 2},
        DcbCase{"XonLimFromWriteSizeNotReadSize",
                [](TComPort& p) {
                    // The XonLim of 16 matches the MainForm case, which also has 16, while the
                    // much larger read size has no effect.
                    p.SetWriteBufSize(64);
                    p.SetReadBufSize(4096);
                },
                0x0011, 9600, 16, 8, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second argument is returned only for ordinal 15; every other ordinal maps to a fixed rate,
// so 1234 appears only at the end of the table.
TEST(ComPortTranslations, BaudTableInOrdinalOrder) {
    const std::array<std::uint32_t, 16> expected{110,    300,    600,    1200,  2400,  4800,
                                                 9600,   14400,  19200,  38400, 56000, 57600,
                                                 115200, 128000, 256000, 1234};
    // All 16 ordinals are walked, and the streamed ordinal tells which entry is wrong.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(BaudRateValue(static_cast<TBaudRate>(i), 1234), expected[i]) << "ordinal " << i;
    }
    // Pinning br14400 at 7 and brUser at 15 ties the table to the enumeration's numbering, not
    // only to its order.
    EXPECT_EQ(static_cast<int>(TBaudRate::br14400), 7);
    EXPECT_EQ(static_cast<int>(TBaudRate::brUser), 15);
}

struct ClampCase {
    const char* name;
    // in is passed to SetDataBits, and stored is what DataBits() reads back afterwards.
    std::uint8_t in, stored;
};
class DataBitsClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(DataBitsClamp, StoresTheNearestSupportedSize) {
    FakeSerialApi api;
    TComPort port(api);
    // Seven differs from every expected result, so a setter that ignored its input could not pass.
    port.SetDataBits(7);
    port.SetDataBits(GetParam().in);
    EXPECT_EQ(port.DataBits(), GetParam().stored);
}

// Values below 5 are raised to 5, values above 8 are lowered to 8, and values inside the range are
// kept.
INSTANTIATE_TEST_SUITE_P(ComPort, DataBitsClamp,
                         ::testing::Values(ClampCase{"Four", 4, 5}, ClampCase{"Nine", 9, 8},
                                           ClampCase{"Zero", 0, 5}, ClampCase{"Six", 6, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComPortTranslations, WaitMasks) {
    // CTS and DSR together give 0x0018, the same mask that Open later hands to SetCommMask.
    EXPECT_EQ(WaitMask({TEvent::evCTS, TEvent::evDSR}), 0x0018u);
    // All nine events fill the low nine bits, giving 0x01FF.
    EXPECT_EQ(WaitMask(TEvents::All()), 0x01FFu);
    EXPECT_EQ(WaitMask({}), 0u);
}

TEST(ComPortTranslations, DispatchOrderDiffersFromTheEnumeration) {
    const std::vector<TEvent> expected{TEvent::evRxChar, TEvent::evTxEmpty, TEvent::evBreak,
                                       TEvent::evRing,   TEvent::evCTS,     TEvent::evDSR,
                                       TEvent::evRxFlag, TEvent::evRLSD,    TEvent::evError};
    // An all-ones mask yields each of the nine events once, in this fixed order; CTS comes before
    // DSR, as the fixture's logs rely on.
    EXPECT_EQ(DispatchOrder(0x01FF), expected);
}

// ---- the component with its worker -------------------------------------------

class ComPortTest : public ::testing::Test {
  protected:
    // Only COM1 exists in the fake, so any other port number fails in CreateFile.
    ComPortTest() {
        api.AddPort(QStringLiteral("COM1"));
        SetMainFormValues(port);
        port.SetPort(1);
        Record(port, "");
        // Attempts to reconnect come only when a test makes them.
        port.Reconnection().SetWatchedFolders({});
        // The interval is 3,600,000 ms, one hour, which is far longer than any test runs.
        port.Reconnection().SetIntervalMs(3600 * 1000);
    }

    void Record(TComPort& p, const std::string& prefix) {
        p.OnCTS = [this, prefix](TComPort& s) {
            log.push_back(prefix + "CTS " + std::to_string(s.ModemStatus()));
        };
        p.OnDSR = [this, prefix](TComPort& s) {
            log.push_back(prefix + "DSR " + std::to_string(s.ModemStatus()));
        };
        p.OnOpen = [this, prefix](TComPort&) { log.push_back(prefix + "open"); };
        p.OnClose = [this, prefix](TComPort&) { log.push_back(prefix + "close"); };
        p.OnLost = [this, prefix](TComPort&) { log.push_back(prefix + "lost"); };
    }

    bool PumpFor(std::size_t entries) {
        // Returns PumpUntil's result, so a test that waits for more entries than arrive fails its
        // ASSERT instead of hanging.
        return PumpUntil([&] { return log.size() >= entries; });
    }

    FakeSerialApi api;
    std::vector<std::string> log;  // outlives the port, whose Close still logs
    // The port is declared last, so it is destroyed first, while api and log still exist for its
    // Close.
    TComPort port{api};
};

TEST_F(ComPortTest, OpenConfiguresInOrderAndStartsTheWorker) {
    port.Open();
    EXPECT_TRUE(port.Connected());
    // The expected list ends with Wait, so the test waits until the worker has really entered its
    // wait before reading the calls.
    api.AwaitIdle(QStringLiteral("COM1"));
    const QStringList expected{QStringLiteral("CreateFile COM1"), QStringLiteral("SetCommState"),
                               QStringLiteral("GetCommTimeouts"), QStringLiteral("SetCommTimeouts"),
                               QStringLiteral("SetupComm"),       QStringLiteral("CreateCommWait"),
                               QStringLiteral("SetCommMask"),     QStringLiteral("Wait")};
    EXPECT_EQ(api.Calls(), expected);
    const CommTimeouts t = api.LastTimeouts();
    // An all-ones interval with zero read totals lets a read return at once with whatever is
    // already queued.
    EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 1000u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1500u);
    // Both queue sizes come from the main-form values, not from the defaults.
    EXPECT_EQ(api.LastQueues(), std::make_pair(64u, 64u));
    // Only CTS and DSR are watched by default; the test with every event sets the others before
    // Open.
    EXPECT_EQ(api.LastMask(), 0x0018u);
    EXPECT_EQ(log, std::vector<std::string>{"open"});

    port.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(api.LastPurge(), 0x000Au);
    // Close releases the only handle, and CloseHandle is the last device call it makes.
    EXPECT_EQ(api.OpenHandles(), 0);
    EXPECT_EQ(api.Calls().last(), QStringLiteral("CloseHandle"));
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
}

TEST_F(ComPortTest, CtsAndDsrTogetherCallOnCtsThenOnDsrOnce) {
    port.Open();
    api.PushCompletion(QStringLiteral("COM1"), {EV_DSR | EV_CTS, 0x30, 500});
    // Three entries: open, CTS and DSR.
    ASSERT_TRUE(PumpFor(3));
    port.Close();
    EXPECT_EQ(log, (std::vector<std::string>{"open", "CTS 48", "DSR 48", "close"}));
}

// A Close on a closed port logs nothing, and a second Open logs a close before its own open.
TEST_F(ComPortTest, ReopeningClosesFirstAndClosingAClosedPortCallsNothing) {
    port.Close();
    port.Open();
    port.Open();
    port.Close();
    port.Close();
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close", "open", "close"}));
}

TEST_F(ComPortTest, DispatchSeesTheLinesAndTickOfTheEdgeNotOfItsOwnMoment) {
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> seen;
    port.OnCTS = [&](TComPort& s) { seen.emplace_back(s.ModemStatus(), s.EventTick()); };
    port.Open();
    // A short interruption: on and off again before the window looks.
    api.SetLines(QStringLiteral("COM1"), MS_CTS_ON, 1000);
    api.SetLines(QStringLiteral("COM1"), 0, 1040);
    // The lines are back at 0 before the loop runs, yet two dispatches arrive, each with its own
    // lines and tick.
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], std::make_pair(MS_CTS_ON, std::optional<std::uint32_t>(1000)));
    EXPECT_EQ(seen[1], std::make_pair(0u, std::optional<std::uint32_t>(1040)));
    // Outside a dispatch EventTick is empty.
    EXPECT_EQ(port.EventTick(), std::nullopt);
    api.SetLinesQuietly(QStringLiteral("COM1"), MS_DSR_ON);
    EXPECT_EQ(port.ModemStatus(), MS_DSR_ON);  // outside a dispatch: the lines now
}

TEST_F(ComPortTest, CloseServesAHandOverThatIsWaitingAndThenClosesTheDevice) {
    QStringList callsAtDispatch;
    port.OnCTS = [&](TComPort& s) {
        log.push_back("CTS " + std::to_string(s.ModemStatus()));
        callsAtDispatch = api.Calls();
    };
    port.Open();
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, MS_CTS_ON, 7});
    // Waits until the worker has taken the completion, so the edge is in the hand-over before
    // Close runs.
    api.AwaitTaken(QStringLiteral("COM1"));
    port.Close();  // no event loop ran: the edge waits in the hand-over queue
    EXPECT_EQ(log, (std::vector<std::string>{"open", "CTS 16", "close"}));
    // The handler's copy of the calls shows it ran before the device handle was closed.
    EXPECT_FALSE(callsAtDispatch.contains(QStringLiteral("CloseHandle")));
}

// A handler that calls Open on its own port logs a close and a new open inside the dispatch, and
// the port stays connected afterwards.
TEST_F(ComPortTest, AHandlerMayCloseOrReopenThePort) {
    port.OnCTS = [&](TComPort& s) {
        log.push_back("CTS");
        s.Open();
    };
    port.Open();
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, MS_CTS_ON, 7});
    // Four entries: open, CTS, then the close and open made by the handler.
    ASSERT_TRUE(PumpFor(4));
    EXPECT_TRUE(port.Connected());
    port.Close();
    EXPECT_EQ(log, (std::vector<std::string>{"open", "CTS", "close", "open", "close"}));
}

TEST_F(ComPortTest, PropertiesChangedWhileOpenWaitForTheNextOpen) {
    port.Open();
    port.SetEvents(TEvents::All());
    port.SetDataBits(8);
    // The new mask and data bits have not reached the device: the mask is still 0x0018 and the
    // byte size is still 5 from the main form.
    EXPECT_EQ(api.LastMask(), 0x0018u);
    EXPECT_EQ(api.LastDcb().ByteSize, 5);
    // Reopening applies the stored properties: mask 0x01FF and byte size 8.
    port.Open();
    EXPECT_EQ(api.LastMask(), 0x01FFu);
    EXPECT_EQ(api.LastDcb().ByteSize, 8);
}

TEST_F(ComPortTest, AFailedResultIsSkippedAndTheWaitArmedAgain) {
    port.Open();
    // The failed result produces no log entry, and the completion queued after it is still
    // dispatched.
    api.PushResultFailure(QStringLiteral("COM1"), winerr::kIoDevice);
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, MS_CTS_ON, 7});
    ASSERT_TRUE(PumpFor(2));
    EXPECT_EQ(log.back(), "CTS 16");
}

// While the message thread is busy, the worker goes on taking edges: each
// keeps its own lines and tick, and they are dispatched in order.
TEST_F(ComPortTest, EdgesWhileTheMessageThreadIsBusyAreQueuedWithTheirOwnMoments) {
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> seen;
    port.OnCTS = [&](TComPort& s) { seen.emplace_back(s.ModemStatus(), s.EventTick()); };
    port.Open();
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, MS_CTS_ON, 100});
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, 0, 130});
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, MS_CTS_ON, 160});
    // No event loop has run, yet the worker is back in its wait.
    api.AwaitIdle(QStringLiteral("COM1"));
    // The worker has taken all three completions, yet no handler has run, because dispatch happens
    // only when the loop runs.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
    using Seen = std::pair<std::uint32_t, std::optional<std::uint32_t>>;
    EXPECT_EQ(seen, (std::vector<Seen>{{MS_CTS_ON, 100}, {0, 130}, {MS_CTS_ON, 160}}));
}

// The device goes away while open: the port lets go of it at once, says so,
// and comes back on the first attempt that finds the device again.
TEST_F(ComPortTest, ADeviceThatGoesAwayIsLostReleasedAndTakenBackWhenItReturns) {
    port.Open();
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, MS_CTS_ON, 5});
    // A wait that fails with the device-not-connected code makes the port lost instead of
    // reporting an error.
    api.PushWaitFailure(QStringLiteral("COM1"), winerr::kDeviceNotConnected);
    ASSERT_TRUE(PumpUntil([&] { return port.Lost(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"open", "CTS 16", "lost"}))
        << "the edge before the loss is still dispatched";
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(port.LostWhileOpen());
    EXPECT_EQ(port.LostCode(), winerr::kDeviceNotConnected);
    EXPECT_EQ(api.OpenHandles(), 0);
    // Reconnection is active only while the port is lost, as the checks after Reconnect show.
    EXPECT_TRUE(port.Reconnection().Active());

    api.FailAlways(FakeSerialApi::Op::CreateFile, winerr::kFileNotFound);
    // While CreateFile keeps failing, Reconnect returns false and the port stays lost.
    EXPECT_FALSE(port.Reconnect());
    EXPECT_TRUE(port.Lost());
    // Code 0 lifts the standing CreateFile failure.
    api.FailAlways(FakeSerialApi::Op::CreateFile, 0);
    EXPECT_TRUE(port.Reconnect());
    EXPECT_TRUE(port.Connected());
    EXPECT_FALSE(port.Lost());
    EXPECT_FALSE(port.Reconnection().Active());
    EXPECT_FALSE(port.Reconnect()) << "nothing to do while held";

    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, 0, 9});
    ASSERT_TRUE(PumpFor(5));
    EXPECT_EQ(log, (std::vector<std::string>{"open", "CTS 16", "lost", "open", "CTS 0"}));
}

TEST_F(ComPortTest, ClosingOrReopeningALostPortEndsTheTrying) {
    port.Open();
    api.PushWaitFailure(QStringLiteral("COM1"), winerr::kDeviceNotConnected);
    ASSERT_TRUE(PumpUntil([&] { return port.Lost(); }));
    // The first Close logs close and ends the trying; the second Close logs nothing.
    port.Close();
    port.Close();
    EXPECT_FALSE(port.Lost());
    EXPECT_FALSE(port.Reconnection().Active());
    EXPECT_FALSE(port.Reconnect());
    EXPECT_EQ(log, (std::vector<std::string>{"open", "lost", "close"}));

    port.KeepTrying();  // the start-up open failed
    EXPECT_FALSE(port.LostWhileOpen());
    port.Open();  // another choice in the dialog
    // Open on a lost port first logs a close and then opens normally, and reconnection attempts
    // stop.
    EXPECT_EQ(log, (std::vector<std::string>{"open", "lost", "close", "lost", "close", "open"}));
    EXPECT_FALSE(port.Reconnection().Active());
}

// Attempts come on the watch's interval, not in a loop, and the first one
// that finds the device takes it.
TEST_F(ComPortTest, ALostPortTriesAgainOnItsIntervalWithoutSpinning) {
    // At a 20 ms interval, the 200 ms pump allows about ten attempts. The bounds of 2 to 12 leave
    // room for timer slack but fail a tight loop.
    port.Reconnection().SetIntervalMs(20);
    api.FailAlways(FakeSerialApi::Op::CreateFile, winerr::kFileNotFound);
    port.KeepTrying();
    api.ClearCalls();
    QElapsedTimer clock;
    clock.start();
    PumpUntil([&] { return clock.elapsed() >= 200; });
    const int attempts = static_cast<int>(api.Calls().count(QStringLiteral("CreateFile COM1")));
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 12);
    api.FailAlways(FakeSerialApi::Op::CreateFile, 0);
    ASSERT_TRUE(PumpUntil([&] { return port.Connected(); }));
    // KeepTrying reports lost at once; the open comes from a timed attempt, not from a direct
    // call.
    EXPECT_EQ(log, (std::vector<std::string>{"lost", "open"}));
}

TEST_F(ComPortTest, RxCharReportsTheQueueCountOnlyWhenBound) {
    port.SetEvents(TEvents::All());
    port.Open();
    api.SetInQueue(QStringLiteral("COM1"), 3);
    api.PushCompletion(QStringLiteral("COM1"), {EV_RXCHAR | EV_CTS, 0, 1});
    ASSERT_TRUE(PumpFor(2));
    // With no OnRxChar bound, the RxChar edge never triggers ClearCommError.
    EXPECT_FALSE(api.Calls().contains(QStringLiteral("ClearCommError")));

    std::int32_t inQue = -1;
    port.OnRxChar = [&](TComPort&, std::int32_t n) { inQue = n; };
    api.PushCompletion(QStringLiteral("COM1"), {EV_RXCHAR, 0, 2});
    ASSERT_TRUE(PumpUntil([&] { return inQue >= 0; }));
    // Once bound, the handler receives the input queue count set in the fake, here 3.
    EXPECT_EQ(inQue, 3);
}

TEST_F(ComPortTest, AThrowingHandlerIsReportedAndTheWorkerGoesOn) {
    int errors = 0;
    port.OnHandlerError = [&](TComPort&, std::exception_ptr) { ++errors; };
    // Only the CTS handler throws; in the first completion the DSR handler still runs and logs.
    port.OnCTS = [&](TComPort&) { throw std::runtime_error("boom"); };
    port.Open();
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS | EV_DSR, 0x30, 1});
    api.PushCompletion(QStringLiteral("COM1"), {EV_CTS, 0x10, 2});
    // Two errors mean the worker went on taking completions after the first throw.
    ASSERT_TRUE(PumpUntil([&] { return errors == 2; }));
}

// ---- failures of Open -------------------------------------------------------

struct OpenFailure {
    const char* name;
    std::function<void(FakeSerialApi&, TComPort&)> setup;
    bool handleError;  // EComHandle, else EComState
    // The exact what() text, which ends in the system code.
    const char* text;
};

// Reuses the fixture, so COM1 exists and the log records any open or close that happens by
// mistake.
class OpenFailures : public ComPortTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailures, LeaveThePortClosedWithTheSystemCode) {
    GetParam().setup(api, port);
    try {
        port.Open();
        // Reaching this line means Open returned normally.
        FAIL() << "no exception";
    } catch (const EComHandle& e) {
        EXPECT_TRUE(GetParam().handleError);
        EXPECT_STREQ(e.what(), GetParam().text);
    } catch (const EComState& e) {
        EXPECT_FALSE(GetParam().handleError);
        EXPECT_STREQ(e.what(), GetParam().text);
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(api.OpenHandles(), 0);
    // An empty log shows that a failed Open calls neither OnOpen nor OnClose.
    EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ComPort, OpenFailures,
    ::testing::Values(OpenFailure{"MissingPort", [](FakeSerialApi&, TComPort& p) { p.SetPort(12); },
                                  true, "Unable to open com port: 2"},
                      OpenFailure{"PortZeroTriesCom0",
                                  [](FakeSerialApi&, TComPort& p) { p.SetPort(0); }, true,
                                  "Unable to open com port: 2"},
                      OpenFailure{"DeviceRejectsSettings",
                                  [](FakeSerialApi& a, TComPort&) {
                                      a.FailNext(FakeSerialApi::Op::SetCommState, 87);
                                  },
                                  false, "Unable to set com state: 87"},
                      OpenFailure{"TimeoutsCannotBeRead",
                                  [](FakeSerialApi& a, TComPort&) {
                                      // A failure to read the timeouts is reported as a com-state
                                      // error with its own code, like the other settings steps
                                      // shown.
                                      a.FailNext(FakeSerialApi::Op::GetCommTimeouts, 1);
                                  },
                                  false, "Unable to set com state: 1"},
                      OpenFailure{"QueueSizesRejected",
                                  [](FakeSerialApi& a, TComPort&) {
                                      a.FailNext(FakeSerialApi::Op::SetupComm, 87);
                                  },
                                  false, "Unable to set com state: 87"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComPortTest, PortTwelveOpensCom12) {
    api.AddPort(QStringLiteral("COM12"));
    port.SetPort(12);
    port.Open();
    // The port number is appended to the name in full, so 12 opens COM12.
    EXPECT_EQ(api.Calls().first(), QStringLiteral("CreateFile COM12"));
}

TEST_F(ComPortTest, APortHeldByAnotherOpenerGivesCode5) {
    TComPort other(api);
    other.SetPort(1);
    // The second port on the same fake holds COM1, so this fixture's Open is refused with code 5.
    other.Open();
    EXPECT_THROW(
        {
            try {
                port.Open();
            } catch (const EComHandle& e) {
                EXPECT_STREQ(e.what(), "Unable to open com port: 5");
                // Rethrows so that EXPECT_THROW also sees the exception type.
                throw;
            }
        },
        EComHandle);
}

TEST_F(ComPortTest, ASettingsFailureIsReportedAgainOnTheNextOpenNotAsHeld) {
    // Both attempts fail at SetCommState with 87, not 5, so the first failed Open left no handle
    // holding the port.
    api.FailAlways(FakeSerialApi::Op::SetCommState, 87);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            port.Open();
            FAIL();
        } catch (const EComState& e) {
            EXPECT_STREQ(e.what(), "Unable to set com state: 87");
        }
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ComPortTest, AFailedReopenHasClosedTheOldPortFirst) {
    port.Open();
    // COM5 does not exist in the fake, so the reopen first closes COM1 and then fails in
    // CreateFile.
    port.SetPort(5);
    EXPECT_THROW(port.Open(), EComHandle);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(api.OpenHandles(), 0);
}

TEST_F(ComPortTest, DestroyingAnOpenPortClosesIt) {
    {
        TComPort temp(api);
        temp.SetPort(1);
        Record(temp, "temp ");
        // Leaving the scope runs the destructor, which logs a close with the temp prefix and
        // releases the handle.
        temp.Open();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"temp open", "temp close"}));
    EXPECT_EQ(api.OpenHandles(), 0);
}

}  // namespace
