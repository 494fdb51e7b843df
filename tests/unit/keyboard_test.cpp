/*
 * Checks how key presses, typed characters and mouse events become the bytes a script reads from
 * the console's key queue. A special key arrives as a 0 byte followed by a code. The queue holds
 * 64 bytes and takes a two-byte key whole or not at all. Modifiers travel with each queued key and
 * are read back through ConsoleLastKeyModifiers. The last test re-runs this binary in a child
 * process to time a real wait ended by a scripted key.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/clock.h"
#include "test_env.h"

namespace tirel {
namespace {

using platform::Key;
using platform::kAlt;
using platform::kCtrl;
using platform::kShift;

// Checks the count before each read, so ConsoleReadKey is never called on an empty queue.
std::vector<int> Drain() {
  std::vector<int> out;
  while (KeyQueueCount() > 0) out.push_back(ConsoleReadKey());
  return out;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleEnsureWindow();
    // Keys left from an earlier test would shift every expected byte.
    KeyQueueClear();
  }
  test::TempHome home_;
};

// Shift mostly leaves the code alone, but Insert has its own Shift and Ctrl codes. F10, plain Alt
// keys other than arrows, and Ctrl+Alt+F11/F12 give nothing.
TEST_F(KeyboardTest, KeyDownTranslations) {
  struct Case {
    Key key;
    uint8_t mods;
    std::vector<int> bytes;
  } cases[] = {
      {Key::Up, 0, {0, 72}},
      {Key::Up, kCtrl, {0, 113}},
      {Key::Up, kShift, {0, 72}},
      {Key::Insert, kShift, {0, 254}},
      {Key::Insert, kCtrl, {0, 255}},
      {Key::Insert, kCtrl | kShift, {0, 255}},
      {Key::Delete, kCtrl, {0, 83}},
      {Key::F1, 0, {0, 59}},
      {Key::F12, kCtrl, {0, 105}},
      {Key::F10, 0, {}},             // the window's menu key
      {Key::F10, kCtrl, {0, 103}},
      {Key::PageUp, kCtrl, {0, 132}},
      {Key::Home, 0, {0, 71}},
      {Key::End, kCtrl, {0, 117}},
      {Key::Left, kAlt, {0, 75}},    // Alt+arrows reach the translation
      {Key::Right, kAlt, {0, 77}},
      {Key::F1, kAlt, {}},           // other Alt keys belong to the window
      {Key::F9, kCtrl | kAlt, {0, 102}},
      {Key::F12, kCtrl | kAlt, {}},  // Braille chord typing switches
      {Key::F11, kCtrl | kAlt, {}},
      {platform::LetterKey('A'), kAlt, {0, 30}},
      {platform::LetterKey('Z'), kAlt, {0, 44}},
      {platform::LetterKey('Q'), kCtrl | kAlt, {0, 16}},  // AltGr+q
      {Key::Digit0, kAlt, {0, 129}},
      {static_cast<Key>('9'), kAlt, {0, 128}},
      {platform::LetterKey('A'), 0, {}},  // letters come as characters
  };
  for (const auto& c : cases) {
    KeyDownTranslate(c.key, c.mods);
    EXPECT_EQ(Drain(), c.bytes) << "key " << static_cast<int>(c.key) << " mods " << int(c.mods);
  }
}

// Only Enter and Backspace change with Ctrl, giving 10 and 127; other characters pass through.
TEST_F(KeyboardTest, CharacterTranslations) {
  struct Case {
    uint8_t ch, mods;
    int byte;
  } cases[] = {
      {13, 0, 13}, {13, kCtrl, 10}, {8, 0, 8}, {8, kCtrl, 127}, {27, 0, 27},
      {9, 0, 9},   {3, kCtrl, 3},   {0xE9, 0, 0xE9}, {'a', 0, 'a'},
  };
  for (const auto& c : cases) {
    CharacterTranslate(c.ch, c.mods);
    EXPECT_EQ(Drain(), std::vector<int>{c.byte}) << int(c.ch);
  }
}

// 63 bytes leave one free, so Up's pair is dropped whole and the count stays 63. 'y' fills the
// 64th byte and 'z' is dropped; with 62 queued, the pair fits exactly.
TEST_F(KeyboardTest, FullQueueDropsWithoutSplittingKeys) {
  for (int i = 0; i < 63; ++i) CharacterTranslate('x', 0);
  KeyDownTranslate(Key::Up, 0);  // 63 queued: a pair no longer fits
  EXPECT_EQ(KeyQueueCount(), 63u);
  CharacterTranslate('y', 0);
  CharacterTranslate('z', 0);  // 64: dropped
  auto bytes = Drain();
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes.back(), 'y');
  for (int i = 0; i < 62; ++i) CharacterTranslate('x', 0);
  KeyDownTranslate(Key::Up, 0);  // 62 queued: fits
  EXPECT_EQ(KeyQueueCount(), 64u);
  KeyQueueClear();
}

// Left click queues Enter and right click Esc. The wheel away queues the Up arrow's pair. Unknown
// button or wheel values queue nothing.
TEST_F(KeyboardTest, MouseKeys) {
  using platform::InputEvent;
  using Type = InputEvent::Type;
  struct Case {
    InputEvent event;
    std::vector<int> bytes;
  } cases[] = {
      {InputEvent::Of(Type::MouseButton, platform::kMouseLeft), {13}},
      {InputEvent::Of(Type::MouseButton, platform::kMouseRight), {27}},
      {InputEvent::Of(Type::MouseButton, platform::kMouseMiddle), {0, 67}},
      {InputEvent::Of(Type::Wheel, platform::kWheelAway), {0, 72}},
      {InputEvent::Of(Type::Wheel, platform::kWheelTowards), {0, 80}},
      {InputEvent::Of(Type::MouseButton, 0), {}},
      {InputEvent::Of(Type::Wheel, 3), {}},
  };
  for (const auto& c : cases) {
    MouseTranslate(c.event);
    EXPECT_EQ(Drain(), c.bytes) << int(c.event.type) << " " << int(c.event.ch);
  }
  // Modifiers held with a click do not make it another key.
  InputEvent click = InputEvent::Of(Type::MouseButton, platform::kMouseLeft);
  click.modifiers = kCtrl;
  MouseTranslate(click);
  EXPECT_EQ(ConsoleReadKey(), 13);
  // The Ctrl held with the click is not kept.
  EXPECT_EQ(ConsoleLastKeyModifiers(), 0);
}

// Same fill rule for mouse keys: at 63, both two-byte events are dropped, and at 62 the wheel's
// pair lands as the last two bytes.
TEST_F(KeyboardTest, FullQueueTakesMouseKeysOnlyWhole) {
  using platform::InputEvent;
  using Type = InputEvent::Type;
  for (int i = 0; i < 63; ++i) CharacterTranslate('x', 0);
  MouseTranslate(InputEvent::Of(Type::Wheel, platform::kWheelTowards));
  MouseTranslate(InputEvent::Of(Type::MouseButton, platform::kMouseMiddle));
  EXPECT_EQ(KeyQueueCount(), 63u);  // neither two-byte key is split
  MouseTranslate(InputEvent::Of(Type::MouseButton, platform::kMouseLeft));
  MouseTranslate(InputEvent::Of(Type::MouseButton, platform::kMouseRight));  // full: dropped
  auto bytes = Drain();
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes.back(), 13);

  for (int i = 0; i < 62; ++i) CharacterTranslate('x', 0);
  MouseTranslate(InputEvent::Of(Type::Wheel, platform::kWheelAway));
  bytes = Drain();
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes[62], 0);
  EXPECT_EQ(bytes[63], 72);
}

TEST_F(KeyboardTest, ModifiersTravelWithTheKey) {
  KeyDownTranslate(Key::F9, kCtrl | kAlt);
  CharacterTranslate('a', 0);
  // The 0 byte reports the modifiers; the following plain 'a' reports none.
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleLastKeyModifiers(), kCtrl | kAlt);
  EXPECT_EQ(ConsoleReadKey(), 102);
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleLastKeyModifiers(), 0);
}

// The inverse of the key script: each queued pair maps back to the name that types it, and '{' is
// doubled.
TEST(KeyNotation, NamesKeysAsTheKeyScriptDoes) {
  struct Case {
    uint8_t first, extended, mods;
    const char* want;
  } cases[] = {
      {0, 72, 0, "{Up}"},          {0, 113, kCtrl, "{Ctrl+Up}"}, {0, 254, kShift, "{Shift+Ins}"},
      {0, 102, kCtrl | kAlt, "{Ctrl+Alt+F9}"}, {0, 30, kAlt, "{Alt+a}"}, {0, 129, kAlt, "{Alt+0}"},
      {13, 0, 0, "{Enter}"},       {10, 0, kCtrl, "{Ctrl+Enter}"}, {3, 0, kCtrl, "{Ctrl+c}"},
      {28, 0, kCtrl, "{Ctrl+\\}"}, {'x', 0, 0, "x"},             {'{', 0, 0, "{{"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyNotation(c.first, c.extended, c.mods), c.want);
}

// Run by the test below in a process of its own: real time, and a key 50 ms into the script.
TEST(KeyboardWaitProcess, DISABLED_Run) {
  ConsoleEnsureWindow();
  const int64_t start = ClockNowMs();
  // The scripted key arrives about 50 ms in and ends the wait early.
  ConsoleWaitOrKey(5000);
  EXPECT_EQ(KeyQueueCount(), 1u);
  EXPECT_LT(ClockNowMs() - start, 5000);  // the key ended the wait, not its time
  // A key already waiting ends nothing: a loop waiting for sound with it queued does not spin.
  const int64_t again = ClockNowMs();
  // The key is still queued, yet this wait runs its full time.
  ConsoleWaitOrKey(100);
  EXPECT_GE(ClockNowMs() - again, 100);
}

// The waits for sound to end are over as a key comes in, so a key silences speech at once.
TEST(KeyboardWait, AKeyComingInEndsTheWaitForSound) {
  // The child sets the environment for real time and a scripted key, then execs this binary for
  // the disabled test alone. _exit(127) after a failed exec avoids running the parent's test
  // teardown in the forked copy.
  test::TempHome home;
  // Linux path to the running executable.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TIREL_TEMPO", "real", 1);
    setenv("TIREL_KEYS", "{Wait 50}x", 1);
    execl(exe.c_str(), exe.c_str(), "--gtest_filter=KeyboardWaitProcess.DISABLED_Run", "--gtest_also_run_disabled_tests",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // Passes only on a normal exit with status 0, which the child returns when its test passes.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace tirel
