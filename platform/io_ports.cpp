/*
 * Keeps one descriptor for the port file, opened by the first successful IoPortsOpen; each read or
 * write moves one byte at the file offset equal to the port address.
 */
#include "platform/io_ports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace tirel::platform {
namespace {

int g_fd = -1;

}  // namespace

bool IoPortsOpen() {
  if (g_fd >= 0) return true;
  const char* path = std::getenv("TIREL_PORTAS");
  g_fd = open(path && *path ? path : "/dev/port", O_RDWR | O_CLOEXEC);
  return g_fd >= 0;
}

std::optional<uint8_t> IoPortRead(uint16_t address) {
  uint8_t value = 0;
  // Both calls fail while the file is not open.
  if (g_fd < 0 || pread(g_fd, &value, 1, address) != 1) return std::nullopt;
  return value;
}

bool IoPortWrite(uint16_t address, uint8_t value) { return g_fd >= 0 && pwrite(g_fd, &value, 1, address) == 1; }

}  // namespace tirel::platform
