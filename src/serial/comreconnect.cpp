#include "serial/comport.h"
#include "serial/comthread.h"

using namespace platform;

// A port whose device went away, or could not be opened at start-up, is
// tried again until it is held or closed (see ReconnectWatch).

void TComPort::KeepTrying() {
    if (open_ || lost_) {
        return;
    }
    lost_ = true;
    lostWhileOpen_ = false;
    reconnect_.Start();
    if (OnLost)
        OnLost(*this);
}

bool TComPort::Reconnect() {
    if (!lost_ || closing_) {
        return false;
    }
    try {
        OpenDevice();
    } catch (const EComHandle&) {
        return false;
    } catch (const EComState&) {
        return false;
    }
    lost_ = false;
    reconnect_.Stop();
    open_ = true;
    if (OnOpen)
        OnOpen(*this);
    return true;
}

void TComPort::DeviceLost(std::uint32_t code) {
    // Let go of the device at once, so that a re-plugged adapter can come
    // back under the same name.
    closing_ = true;
    thread_.reset();
    api_.CloseHandle(handle_);
    handle_ = kInvalidCommHandle;
    open_ = false;
    closing_ = false;
    lost_ = true;
    lostWhileOpen_ = true;
    lostCode_ = code;
    reconnect_.Start();
    if (OnLost)
        OnLost(*this);
}
