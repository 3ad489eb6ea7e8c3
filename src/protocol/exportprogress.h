#pragma once

#include "platform/office/automation.h"

#include <functional>

// How an export running on a worker reports how far it got and learns that
// the operator cancelled it. Both are called on the worker; either may be
// empty.
struct ExportProgress {
    // done of total steps (rows of the spreadsheet, calls of the document).
    std::function<void(int done, int total)> step;
    // True once the export is to stop.
    std::function<bool()> cancelled;

    void Step(int done, int total) const {
        if (step) {
            step(done, total);
        }
    }

    // Throws the cancellation between two calls of the office.
    void ThrowIfCancelled() const {
        if (cancelled && cancelled()) {
            throw platform::EAutomationError(QStringLiteral("Export cancelled"),
                                             platform::AutomationFailure::Cancelled);
        }
    }
};
