/*
 * Connects a TComPort's callbacks to a LightBarrier's handlers, with CTS and DSR sharing one
 * status handler; every lambda holds the barrier by reference, so it must outlive these callbacks.
 */
#include "barrierwiring.h"

#include "serial/comport.h"
#include "timing/lightbarrier.h"

void BindLightBarrier(TComPort& port, LightBarrier& barrier) {
    const auto status = [&barrier](TComPort& sender) {
        barrier.ComPortDSR(sender.ModemStatus(), sender.EventTick());
    };
    port.OnCTS = status;
    port.OnDSR = status;
    port.OnOpen = [&barrier](TComPort& sender) { barrier.ComPortOpen(sender.OpenStatus()); };
    port.OnClose = [&barrier](TComPort&) { barrier.ComPortClose(); };
    port.OnLost = [&barrier](TComPort&) { barrier.ComPortLost(); };
}
