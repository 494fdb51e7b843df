#include "interpreter/sensor_board.h"

namespace tirel {
namespace {

constexpr uint16_t kDataPort = 0x378, kStatusPort = 0x379, kControlPort = 0x37A;
constexpr int kRows = 8, kContactsPerRow = 4;
constexpr int kSettleMs = 1;

// The status port once the data lines hold `data`.
std::optional<uint8_t> StatusWith(const SensorPorts& ports, uint8_t data) {
  ports.write(kControlPort, 0xFF);
  ports.pause(kSettleMs);
  ports.write(kDataPort, data);
  ports.pause(kSettleMs);
  return ports.read(kStatusPort);
}

}  // namespace

uint8_t SensorBaseline(const SensorPorts& ports) { return StatusWith(ports, 1).value_or(0); }

int SensorFirstClosed(const SensorPorts& ports, uint8_t baseline) {
  for (int row = 0; row < kRows; ++row) {
    const auto status = StatusWith(ports, static_cast<uint8_t>(~(0x80u >> row)));
    if (!status) return 0;
    const uint8_t changed = *status ^ baseline;
    for (int contact = 0; contact < kContactsPerRow; ++contact)
      if (changed & (0x80u >> contact)) return row * kContactsPerRow + contact + 1;
  }
  return 0;
}

}  // namespace tirel
