// The key queue: bytes with the PC BIOS convention (a character key is its byte, a special key
// is 0 followed by an extended code), fed from front-end events, and the waits that pump them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/input_event.h"

namespace tirel {

constexpr size_t kKeyQueueSize = 64;

bool ConsoleKeyWaiting();
uint8_t ConsoleReadKey();
// Plain line entry with echo; returns the count of bytes stored, CR LF included.
size_t ConsoleReadLine(char* buffer, size_t capacity);
void KeyQueuePush(uint8_t byte);
void ConsolePumpMessages();
void ConsoleWait(int milliseconds);
// ConsoleWait that ends as soon as a key comes in: the waits for sound to end, so that a key
// stops speech at once rather than at the end of the slice.
void ConsoleWaitOrKey(int milliseconds);
// Modifiers held with the key whose first byte ConsoleReadKey returned last (a terminal
// cannot be asked for the state of Alt later, so the state travels with the key).
uint8_t ConsoleLastKeyModifiers();
void KeyQueueClear();
// Work the pump does on every wait besides reading keys (counting finished sound buffers).
void ConsoleAddPumpHook(void (*hook)());
// Work for the moments a reader waits for a key with none queued: nothing else is under way,
// so a hook may speak.
void ConsoleAddIdleHook(void (*hook)());
// Work before a wait that may last (a key read, a pause, a network wait), so that what the
// program has written is safe whatever ends it meanwhile. Added once however often asked.
void ConsoleAddWaitHook(void (*hook)());

// Sees every front-end event before the translations below (Braille chord typing); true when it
// took the event.
void ConsoleSetInputFilter(bool (*filter)(const platform::InputEvent& event));

// The translations from front-end events into queue bytes (exposed for tests).
void KeyDownTranslate(platform::Key key, uint8_t modifiers);
void CharacterTranslate(uint8_t ch, uint8_t modifiers);
// Mouse keys: left button Enter, right Esc, middle F9, the wheel Up (away) and Down (towards).
void MouseTranslate(const platform::InputEvent& event);
size_t KeyQueueCount();
// The key-script notation of a key given by its queue bytes ("a", "{Enter}", "{Ctrl+Up}").
std::string KeyNotation(uint8_t first, uint8_t extended, uint8_t modifiers);

}  // namespace tirel
