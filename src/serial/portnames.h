#pragma once

#include "platform/serial/serialapi.h"

#include <QString>

// What the port list shows beside "COMn": the device's short name and the
// adapter's own name where the system knows one ("ttyUSB0, FT232R USB
// UART"), "Simulator" for a simulator endpoint, empty for no device.
QString PortAbout(const QString& device, const QString& adapter);
// The same for port n of the serial API.
QString DescribePort(const platform::ISerialApi& api, int n);
