#include "portscan.h"

#include "serial/comport.h"

std::uint32_t ProbePorts(platform::ISerialApi& api) {
    std::uint32_t presence = 0;
    for (int n = 1; n <= kScannedPorts; ++n) {
        const platform::CommHandle handle =
            api.CreateFile(ComDeviceName(static_cast<std::uint8_t>(n)));
        if (handle == platform::kInvalidCommHandle) {
            continue;
        }
        // A file that happens to bear the name is no port.
        if (api.GetFileType(handle) == platform::FileType::Char) {
            presence = (presence | (1u << (n - 1))) & 0xFFFFu;
            presence |= static_cast<std::uint32_t>(n) << 16;
        }
        api.CloseHandle(handle);
    }
    return presence;
}

bool OpenStoredPort(TComPort& port, std::uint8_t storedPort) {
    if (storedPort == 0) {
        return false;
    }
    port.SetPort(storedPort);
    try {
        port.Open();
    } catch (const EComHandle&) {
    } catch (const EComState&) {
    }
    if (!port.Connected()) {
        // No message, but the port keeps trying and the lamp says why
        // nothing triggers.
        port.KeepTrying();
    }
    return port.Connected();
}
