#pragma once

#include <QString>

#include <cstdint>

class TComPort;

// The hint beside the "Getrennt" lamp: which port and device is missing and
// why, in the user's words. comName "COM3", device "/dev/ttyUSB0" (empty
// when the port has no device), wasOpen false for a port that could not be
// opened at all, code the system's code of the failure.
QString LostPortHint(const QString& comName, const QString& device, bool wasOpen,
                     std::uint32_t code);
// The hint for a lost port component.
QString LostPortHint(const TComPort& port);
