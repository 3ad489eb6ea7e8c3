#pragma once

class LightBarrier;
class TComPort;

// Binds the port's events to the light barrier as the main window does:
// OnCTS and OnDSR to its status handler (with the modem-status word and
// the edge's tick taken when the wait completed), OnOpen (with the lines
// the opened port reports), OnClose and OnLost to the indicator handlers.
void BindLightBarrier(TComPort& port, LightBarrier& barrier);
