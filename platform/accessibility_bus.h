// Other programs' user-interface objects through the desktop's accessibility bus (AT-SPI 2).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirel::platform {

// An object of another program, held while a copy of it lives; empty when none.
struct AccessibleObject {
  std::shared_ptr<void> handle;
  bool Empty() const { return handle == nullptr; }
  bool operator==(const AccessibleObject& other) const { return handle == other.handle; }
};

enum class AccessibilityEventKind : uint8_t { FocusGained, FocusLost, WindowActivated };
// Called inside AccessibilityBusPump, on our thread.
using AccessibilityEventSink = void (*)(AccessibilityEventKind kind, const AccessibleObject& source);

// Opens libatspi and connects to the bus on first use; false, for good, when the library or
// the bus is missing (a session without one is never made to start one).
bool AccessibilityBusOpen();
// Focus changes and window activations go to sink from now on. False when there is no bus or
// the bus refused; asking again while listening changes only the sink.
bool AccessibilityListen(AccessibilityEventSink sink);
void AccessibilityStopListening();
// Dispatches whatever the bus has delivered, without waiting.
void AccessibilityBusPump();
// The descriptors whose input the pump should be run for.
std::vector<int> AccessibilityBusDescriptors();

struct AccessibleRectangle {
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

struct AccessibleStates {
  bool checked = false;
  bool sensitive = false;
  bool editable = false;
};

// What an object says of itself; a query that failed is missing. Texts are UTF-8.
struct AccessibleFacts {
  std::string role;  // AT-SPI's name for it: "check box", "push button", "frame"
  std::optional<AccessibleRectangle> extents;
  std::optional<std::string> name;
  std::optional<AccessibleStates> states;
  std::optional<double> number;     // the current value of an object that has one (a slider)
  std::optional<std::string> text;  // the content of an editable text
};

// Nothing when the object does not answer (its program ended or hangs).
std::optional<AccessibleFacts> AccessibleDescribe(const AccessibleObject& object);
// The innermost object at a point of the screen, in the active window when that covers it;
// empty when no object of any window is there.
AccessibleObject AccessibleAtPoint(int x, int y);

}  // namespace tirel::platform
