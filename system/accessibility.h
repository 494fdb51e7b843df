// Following what the user does in other programs: their focus changes and window activations
// collected in a ring, and a description of the object an event concerns or of the object at
// a point of the screen.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/accessibility_bus.h"

namespace tirel {

constexpr size_t kAccessibilityRingSize = 100;

// Texts in Windows-1252. The rectangle stays from one description to the next when an object
// does not give its own.
struct AccessibleDescription {
  std::string name;
  int role = 0;  // the role's number (docs/ACCESSIBILITY.md)
  std::string roleText;
  std::string state;  // "marcado", "indisponível" or empty
  std::string value;
  int left = 0, top = 0, width = 0, height = 0;
};

// Starts collecting events; once, however often asked. Without an accessibility bus nothing is
// ever collected.
void AccessibilityMonitor();
// Stops collecting and lets go of the object last looked up; the events collected stay.
void AccessibilityStop();
// Takes the oldest event and describes its object; false, the last description kept, when
// there was none or its object no longer answers.
bool AccessibilityTakeEvent();
// Describes the innermost object at a point of the screen; false, the last description kept,
// when there is none.
bool AccessibilityDescribeAt(int x, int y);
const AccessibleDescription& AccessibilityDescription();
// Delivers what the bus has brought into the ring and keeps the waits watching the bus; run by
// every turn of the console's pump.
void AccessibilityPump();

struct AccessibleRole {
  int number;
  std::string_view text;  // Windows-1252
};
// The number and text of an AT-SPI role name ("check box"); a role the table does not know is
// number 8 without a text.
AccessibleRole RoleOf(std::string_view atspiRole);
// The description an object's facts make, starting from the previous one.
AccessibleDescription DescribeFacts(const platform::AccessibleFacts& facts, const AccessibleDescription& previous);

}  // namespace tirel
