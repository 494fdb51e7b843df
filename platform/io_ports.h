// The machine's I/O ports, read and written a byte at a time through /dev/port (which needs
// the right to raw I/O). TIREL_PORTAS names another file in its place, for tests.
#pragma once
#include <cstdint>
#include <optional>

namespace tirel::platform {

// Opens the ports on the first call that can; false while they cannot be opened.
bool IoPortsOpen();
std::optional<uint8_t> IoPortRead(uint16_t address);
bool IoPortWrite(uint16_t address, uint8_t value);

}  // namespace tirel::platform
