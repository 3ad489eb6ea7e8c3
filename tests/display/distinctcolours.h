#pragma once

#include "timing/settings.h"

// Panel colours that differ from the defaults and from each other.
inline TSettings DistinctColours() {
    TSettings settings;
    settings.C0 = 0x102030;
    settings.C1 = 0x405060;
    settings.C2 = 0x7080F0;
    settings.C3 = 0x30F040;
    return settings;
}
