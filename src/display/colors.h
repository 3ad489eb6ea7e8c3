#pragma once

#include "timing/settings.h"

#include <QColor>

// Windows colour values (0x00BBGGRR) to Qt colours and back. The high byte,
// which Windows uses to mark system colours, is not a colour of its own and
// is dropped.
QColor QColorFromTColor(TColor color);
TColor TColorFromQColor(const QColor& color);
