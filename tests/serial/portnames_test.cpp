/*
 * Checks the two texts the operator reads about serial ports. PortAbout builds a list entry from a
 * device path and an adapter name, and LostPortHint builds the hint shown when a port is lost or
 * won't open. Both tests walk a table of cases, so each new text form is one more row.
 */
#include "serial/portnames.h"
#include "serial/connectionhint.h"

#include <gtest/gtest.h>

namespace {

TEST(PortNames, TheListShowsTheDeviceAndTheAdapterWhereKnown) {
    struct Case {
        const char* device;
        const char* adapter;
        const char* shown;
    };
    // The device is shown without its "/dev/" folder, with the adapter after a comma only when
    // known. A "sim:" path becomes "Simulator" plus its file name, and an empty device gives an
    // empty entry.
    for (const Case& c : {
             Case{"/dev/ttyUSB0", "FT232R USB UART", "ttyUSB0, FT232R USB UART"},
             Case{"/dev/ttyS0", "", "ttyS0"},
             Case{"sim:/run/user/1000/pistavo-barrier-1000.sock", "",
                  "Simulator pistavo-barrier-1000.sock"},
             Case{"", "", ""},
         }) {
        EXPECT_EQ(PortAbout(QString::fromUtf8(c.device), QString::fromUtf8(c.adapter)),
                  QString::fromUtf8(c.shown))
            << c.device;
    }
}

TEST(PortNames, TheLostHintSaysWhichDeviceAndWhy) {
    struct Case {
        const char* device;
        bool wasOpen;
        std::uint32_t code;
        const char* hint;
    };
    // An open port that was lost names the device first, with the COM name in parentheses. A port
    // that won't open names the COM name first; codes 5 and 2 get a reason and any other code is
    // shown as "Fehler" and its number.
    for (const Case& c : {
             Case{"/dev/ttyUSB0", true, 1167,
                  "Verbindung zu /dev/ttyUSB0 (COM3) verloren – wird neu verbunden"},
             Case{"", true, 1167, "Verbindung zu COM3 verloren – wird neu verbunden"},
             Case{"/dev/ttyUSB0", false, 5,
                  "COM3 (/dev/ttyUSB0) lässt sich nicht öffnen: belegt oder keine Berechtigung – "
                  "neuer Versuch jede Sekunde"},
             Case{"", false, 2,
                  "COM3 (kein Gerät zugeordnet) lässt sich nicht öffnen: Gerät nicht vorhanden – "
                  "neuer Versuch jede Sekunde"},
             Case{"/dev/ttyS4", false, 87,
                  "COM3 (/dev/ttyS4) lässt sich nicht öffnen: Fehler 87 – neuer Versuch jede "
                  "Sekunde"},
         }) {
        EXPECT_EQ(
            LostPortHint(QStringLiteral("COM3"), QString::fromUtf8(c.device), c.wasOpen, c.code),
            QString::fromUtf8(c.hint));
    }
}

}  // namespace
