/*
 * Turns front-end input events into a fixed-size queue of bytes, and lets readers wait on that
 * queue while the front end keeps being served. Every wait goes through Pump, which runs the
 * registered hooks, collects events from the front end and hands each one to Handle. Handle gives
 * the input filter the first look, then routes the event to the key, character, focus or mouse
 * translation, and these append bytes with Queue or QueuePair. ConsoleReadKey takes bytes from the
 * front of the queue, pumping in short slices while the queue is empty, and records the modifiers
 * of each key. All queue state lives in the single file-level KeyQueueState that these functions
 * share.
 */
#include "console/keyboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

using platform::InputEvent;
using platform::Key;

// Longest a reader sleeps in one go, so that the pump keeps serving sound and display.
constexpr int kKeyWaitSliceMs = 100;

// One row per special key: the extended code it queues alone, the code it queues with Ctrl, and
// its name in key notation. KeyDownTranslate reads the table from key to code, and KeyNotation
// reads it from code back to name.
struct SpecialKey {
  Key key;
  uint8_t plain, withCtrl;
  const char* name;  // key-script name
};

constexpr SpecialKey kSpecialKeys[] = {
    {Key::F1, 59, 94, "F1"},     {Key::F2, 60, 95, "F2"},       {Key::F3, 61, 96, "F3"},
    {Key::F4, 62, 97, "F4"},     {Key::F5, 63, 98, "F5"},       {Key::F6, 64, 99, "F6"},
    {Key::F7, 65, 100, "F7"},    {Key::F8, 66, 101, "F8"},      {Key::F9, 67, 102, "F9"},
    {Key::F10, 68, 103, "F10"},  {Key::F11, 69, 104, "F11"},    {Key::F12, 70, 105, "F12"},
    {Key::Insert, 82, 255, "Ins"}, {Key::Delete, 83, 83, "Del"}, {Key::Home, 71, 119, "Home"},
    {Key::End, 79, 117, "End"},  {Key::PageUp, 73, 132, "PgUp"}, {Key::PageDown, 81, 118, "PgDn"},
    {Key::Up, 72, 113, "Up"},    {Key::Down, 80, 114, "Down"},   {Key::Left, 75, 115, "Left"},
    {Key::Right, 77, 116, "Right"},
};
// Extended code queued for Shift+Insert in place of the plain Insert code. KeyNotation maps it
// back to Insert.
constexpr uint8_t kShiftInsert = 254;

// Alt codes for letters, indexed from 'A', and for digits, indexed from '0'. AltCode reads them
// forward, and KeyNotation searches them to turn a code back into its letter or digit.
constexpr std::array<uint8_t, 26> kAltLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::array<uint8_t, 10> kAltDigits = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

// bytes and mods are parallel arrays. Only the first count entries are live, and index 0 is the
// next one to be read.
struct KeyQueueState {
  std::array<uint8_t, kKeyQueueSize> bytes{};
  std::array<uint8_t, kKeyQueueSize> mods{};
  size_t count = 0;
  uint8_t lastModifiers = 0;
  bool extendedPending = false;  // the next byte read is the second of a traced key
  bool focused = true;
  bool reading = false;      // a reader waits in ConsoleReadKey
  bool ignoreClick = false;  // the click that brought the window to the front is not a key
};

KeyQueueState q;
std::vector<void (*)()> g_pumpHooks;
std::vector<void (*)()> g_idleHooks;
std::vector<void (*)()> g_waitHooks;
bool (*g_inputFilter)(const InputEvent&) = nullptr;

// Once kKeyQueueSize bytes are waiting, any further byte is dropped without notice.
void Queue(uint8_t byte, uint8_t mods) {
  if (q.count >= kKeyQueueSize) return;
  q.bytes[q.count] = byte;
  q.mods[q.count] = mods;
  ++q.count;
}

// A two-byte key goes in only when it fits whole.
void QueuePair(uint8_t code, uint8_t mods) {
  // Needs two free slots. With 63 of the 64 slots taken, a lone 0 would go in, and the reader
  // would then pair it with whatever key arrived next.
  if (q.count > kKeyQueueSize - 2) return;
  Queue(0, mods);
  Queue(code, mods);
}

const SpecialKey* FindSpecial(Key key) {
  for (const auto& s : kSpecialKeys)
    if (s.key == key) return &s;
  return nullptr;
}

// Key values from 'A' to 'Z' and from '0' to '9' are taken as letters and digits. A result of -1
// means the key has no Alt code.
int AltCode(Key key) {
  auto k = static_cast<int>(key);
  if (k >= 'A' && k <= 'Z') return kAltLetters[k - 'A'];
  if (k >= '0' && k <= '9') return kAltDigits[k - '0'];
  return -1;
}

// A focus gain whose ch is nonzero arms ignoreClick, so the next mouse event is dropped. The caret
// is hidden before focus leaves and shown after it returns, but only while a reader is waiting.
void FocusChange(const InputEvent& ev) {
  const bool gained = ev.type == InputEvent::Type::FocusGained;
  if (q.reading && !gained) ConsoleShowCaret(false);
  q.focused = gained;
  q.ignoreClick = gained && ev.ch != 0;
  if (q.reading && gained) ConsoleShowCaret(true);
}

void Handle(const InputEvent& ev) {
  // When the filter returns true, the event reaches none of the translations.
  if (g_inputFilter && g_inputFilter(ev)) return;
  switch (ev.type) {
    case InputEvent::Type::KeyDown: KeyDownTranslate(ev.key, ev.modifiers); break;
    case InputEvent::Type::Char: CharacterTranslate(ev.ch, ev.modifiers); break;
    case InputEvent::Type::Close: ConsoleTerminate(0);
    case InputEvent::Type::FocusGained:
    case InputEvent::Type::FocusLost: FocusChange(ev); break;
    case InputEvent::Type::MouseButton:
    case InputEvent::Type::Wheel: MouseTranslate(ev); break;
    case InputEvent::Type::KeyUp:
    case InputEvent::Type::Report: break;
    // A front end that has no more input ends the process with status 3, after writing a message
    // to standard error.
    case InputEvent::Type::Exhausted:
      std::fprintf(stderr, "headless: no more keys\n");
      ConsoleTerminate(3);
  }
}

// Wait hooks run only when the wait may block. Pump hooks run both before and after the front
// end's wait, so work that an event causes is served within the same pump.
void Pump(int timeoutMs, platform::WaitReason reason) {
  ConsoleEndIfAsked();
  if (timeoutMs > 0)
    for (auto hook : g_waitHooks) hook();
  // Hooks may bring keys of their own (a Braille display): a reader that got one does not wait.
  for (auto hook : g_pumpHooks) hook();
  // A key wait that begins with bytes already queued, such as bytes a hook just pushed, becomes a
  // zero-timeout poll so that the reader does not sleep.
  if (reason == platform::WaitReason::Key && q.count > 0) {
    reason = platform::WaitReason::Poll;
    timeoutMs = 0;
  }
  std::vector<InputEvent> events;
  ConsoleFrontend().Wait(timeoutMs, reason, q.count == 0, events);
  for (const auto& ev : events) Handle(ev);
  for (auto hook : g_pumpHooks) hook();
  platform::CollectEndedPrograms();
}

std::string ModifierPrefix(uint8_t mods) {
  std::string p;
  if (mods & platform::kCtrl) p += "Ctrl+";
  if (mods & platform::kShift) p += "Shift+";
  if (mods & platform::kAlt) p += "Alt+";
  return p;
}

}  // namespace

// Break always ends the process. With Alt held, the four chord keys Ctrl+Alt+F11 and Ctrl+Alt+F12
// are dropped, and Alt with a letter or digit queues its Alt code. Alt+F4 without Ctrl ends the
// process. Any other Alt key is dropped unless Ctrl is held or the key is Left or Right; those
// keys go on with Alt kept in their mods.
void KeyDownTranslate(Key key, uint8_t mods) {
  bool ctrl = mods & platform::kCtrl, alt = mods & platform::kAlt, shift = mods & platform::kShift;
  if (key == Key::Break) ConsoleTerminate(0);
  if (alt) {
    // Braille chord typing's switches; the keys never reach the queue.
    if (ctrl && (key == Key::F11 || key == Key::F12)) return;
    if (int code = AltCode(key); code >= 0) {
      QueuePair(static_cast<uint8_t>(code), mods);
      return;
    }
    // Alt with a key other than an arrow belongs to the window: Alt+F4 closes it.
    if (!ctrl && key == Key::F4) ConsoleTerminate(0);
    if (!ctrl && key != Key::Left && key != Key::Right) return;
  }
  const SpecialKey* s = FindSpecial(key);
  if (!s) return;
  if (key == Key::F10 && !ctrl) return;  // F10 alone is the window's menu key
  // Ctrl takes precedence over Shift. For example, Ctrl+Up queues 0,113, Shift+Insert queues
  // 0,254, and plain Insert queues 0,82.
  uint8_t code = ctrl ? s->withCtrl : (key == Key::Insert && shift) ? kShiftInsert : s->plain;
  QueuePair(code, mods);
}

// Every mouse key is queued with no modifiers. 72 and 80 are the plain Up and Down codes and 67 is
// plain F9, while the left and right buttons queue 13 and 27, the bytes KeyNotation calls Enter
// and Esc.
void MouseTranslate(const InputEvent& ev) {
  if (q.ignoreClick) {
    q.ignoreClick = false;
    return;
  }
  if (ev.type == InputEvent::Type::Wheel) {
    if (ev.ch == platform::kWheelAway) QueuePair(72, 0);
    if (ev.ch == platform::kWheelTowards) QueuePair(80, 0);
    return;
  }
  switch (ev.ch) {
    case platform::kMouseLeft: Queue(13, 0); break;
    case platform::kMouseRight: Queue(27, 0); break;
    case platform::kMouseMiddle: QueuePair(67, 0); break;
  }
}

void CharacterTranslate(uint8_t ch, uint8_t mods) {
  bool ctrl = mods & platform::kCtrl;
  // Ctrl+Backspace becomes 127 and Ctrl+Enter becomes 10, the bytes that KeyNotation names that
  // way.
  if (ch == 8 && ctrl) ch = 127;
  else if (ch == 13 && ctrl) ch = 10;
  Queue(ch, mods);
}

size_t KeyQueueCount() { return q.count; }

void ConsoleAddPumpHook(void (*hook)()) { g_pumpHooks.push_back(hook); }

void ConsoleAddIdleHook(void (*hook)()) { g_idleHooks.push_back(hook); }

void ConsoleAddWaitHook(void (*hook)()) {
  if (std::find(g_waitHooks.begin(), g_waitHooks.end(), hook) == g_waitHooks.end()) g_waitHooks.push_back(hook);
}

void ConsoleSetInputFilter(bool (*filter)(const InputEvent& event)) { g_inputFilter = filter; }

void KeyQueueClear() {
  // extendedPending is reset too, so the first byte read after a clear is not taken as the second
  // half of a discarded pair.
  q.count = 0;
  q.extendedPending = false;
}

void KeyQueuePush(uint8_t byte) {
  // A reader waiting in the pump sees the byte when its wait returns; nothing else to wake.
  Queue(byte, 0);
}

bool ConsoleKeyWaiting() {
  Pump(0, platform::WaitReason::Poll);
  return q.count > 0;
}

void ConsolePumpMessages() { Pump(0, platform::WaitReason::Poll); }

namespace {

// The wait is clamped to 0–65535 ms. Each Pump sleeps for at most the time left until the
// deadline, and the loop runs again until the deadline passes. With untilKey it also stops as soon
// as the queue holds more bytes than it did at the start. The final poll always runs, so even a
// zero wait serves pending events.
void WaitPumping(int milliseconds, bool untilKey) {
  milliseconds = std::clamp(milliseconds, 0, 65535);
  const size_t keys = q.count;
  int64_t deadline = ClockNowMs() + milliseconds;
  for (int64_t left = milliseconds; left > 0 && !(untilKey && q.count > keys); left = deadline - ClockNowMs())
    Pump(static_cast<int>(left), platform::WaitReason::Sleep);
  Pump(0, platform::WaitReason::Poll);
}

}  // namespace

void ConsoleWait(int milliseconds) { WaitPumping(milliseconds, false); }

void ConsoleWaitOrKey(int milliseconds) { WaitPumping(milliseconds, true); }

uint8_t ConsoleReadKey() {
  // While the queue is empty, the idle hooks run first, and a pump slice of kKeyWaitSliceMs
  // follows only if they queued nothing. The caret is shown during the wait only when the window
  // has focus.
  if (q.count == 0) {
    q.reading = true;
    if (q.focused) ConsoleShowCaret(true);
    while (q.count == 0) {
      for (auto hook : g_idleHooks) hook();
      if (q.count == 0) Pump(kKeyWaitSliceMs, platform::WaitReason::Key);
    }
    ConsoleShowCaret(false);
    q.reading = false;
  }
  uint8_t byte = q.bytes[0];
  uint8_t mods = q.mods[0];
  std::copy(q.bytes.begin() + 1, q.bytes.begin() + q.count, q.bytes.begin());
  std::copy(q.mods.begin() + 1, q.mods.begin() + q.count, q.mods.begin());
  --q.count;
  // For a special key, the first call returns 0 and sets extendedPending. The second call returns
  // the code and updates neither lastModifiers nor the trace, so both bytes count as one key. The
  // trace line is written when the 0 is read, using the code that is still queued at index 0.
  if (q.extendedPending) {
    q.extendedPending = false;
  } else {
    q.lastModifiers = mods;
    q.extendedPending = byte == 0 && q.count > 0;
    if (TraceEnabled()) Trace("key", KeyNotation(byte, q.extendedPending ? q.bytes[0] : 0, mods));
  }
  return byte;
}

uint8_t ConsoleLastKeyModifiers() { return q.lastModifiers; }

// Characters are stored only while count + 2 < capacity, which keeps two bytes free for CR LF.
// With capacity 5, three characters fit, then CR LF make 5. Backspace removes one stored byte, and
// other bytes below 32 are ignored. CR LF are stored only if they fit, but they are always echoed.
size_t ConsoleReadLine(char* buffer, size_t capacity) {
  size_t count = 0;
  while (true) {
    uint8_t b = ConsoleReadKey();
    if (b == 13) break;
    if (b == 8 && count > 0) {
      --count;
      ConsoleWrite("\b", 1);
    } else if (b >= 32 && count + 2 < capacity) {
      buffer[count++] = static_cast<char>(b);
      ConsoleWrite(reinterpret_cast<const char*>(&b), 1);
    }
  }
  if (count + 2 <= capacity) {
    buffer[count++] = '\r';
    buffer[count++] = '\n';
  }
  ConsoleWrite("\r\n", 2);
  return count;
}

std::string KeyNotation(uint8_t first, uint8_t extended, uint8_t mods) {
  // An extended code is looked up in the special table first, then among the Alt letters, then
  // among the Alt digits. A code found in none of them is written as "{0 n}".
  if (first == 0) {
    for (const auto& s : kSpecialKeys)
      if (extended == s.plain || extended == s.withCtrl || (s.key == Key::Insert && extended == kShiftInsert))
        return "{" + ModifierPrefix(mods) + s.name + "}";
    for (size_t i = 0; i < kAltLetters.size(); ++i)
      if (extended == kAltLetters[i]) return "{" + ModifierPrefix(mods) + static_cast<char>('a' + i) + "}";
    for (size_t i = 0; i < kAltDigits.size(); ++i)
      if (extended == kAltDigits[i]) return "{" + ModifierPrefix(mods) + static_cast<char>('0' + i) + "}";
    return "{0 " + std::to_string(extended) + "}";
  }
  switch (first) {
    case 13: return "{Enter}";
    case 10: return "{Ctrl+Enter}";
    case 27: return "{Esc}";
    case 9: return "{Tab}";
    case 8: return "{Backspace}";
    case 127: return "{Ctrl+Backspace}";
    case 32: return "{Space}";
    // '{' is doubled so that it is not read as the start of a braced name.
    case '{': return "{{";
  }
  // Control bytes without a name of their own: 1 to 26 become Ctrl+a to Ctrl+z, and the rest are
  // written as '@' plus the byte, so 28 gives "{Ctrl+\}".
  if (first < 32) return std::string("{Ctrl+") + static_cast<char>(first <= 26 ? 'a' + first - 1 : '@' + first) + "}";
  return std::string(1, static_cast<char>(first));
}

}  // namespace tirel
