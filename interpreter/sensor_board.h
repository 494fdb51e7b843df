// The board of 32 contact sensors on the first parallel port: 8 rows of 4, a row chosen by
// driving one data line low, its contacts read on status bits 7 to 4 against a baseline.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace tirel {

struct SensorPorts {
  std::function<std::optional<uint8_t>(uint16_t address)> read;
  std::function<void(uint16_t address, uint8_t value)> write;
  std::function<void(int milliseconds)> pause;
};

// The status byte with no row driven, read once when the board is first used.
uint8_t SensorBaseline(const SensorPorts& ports);
// The first closed contact, 1 to 32; 0 when none is (or a port cannot be read).
int SensorFirstClosed(const SensorPorts& ports, uint8_t baseline);

}  // namespace tirel
