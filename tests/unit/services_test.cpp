// The clipboard, the magnifier banner and the tone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/clipboard.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/magnifier.h"
#include "console/tone.h"
#include "platform/trace.h"
#include "test_env.h"

namespace tirel {
namespace {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = home_.dir() + "/trace";
    setenv("TIREL_TRACE", trace_.c_str(), 1);
    TraceReopen();
    path_ = getenv("PATH") ? getenv("PATH") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("TIREL_TRACE");
    TraceReopen();
  }
  // A stand-in for xclip that keeps the selection in a file of the test's directory.
  std::string FakeXclip() {
    std::string bin = home_.dir() + "/bin", store = home_.dir() + "/selection";
    test::TempHome::WriteFile(bin + "/xclip",
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do [ \"$a\" = -in ] && exec cat > '" + store + "'; done\n"
                              "exec cat '" + store + "'\n");
    chmod((bin + "/xclip").c_str(), 0755);
    setenv("PATH", (bin + ":" + path_).c_str(), 1);
    setenv("DISPLAY", ":77", 1);
    return store;
  }
  test::TempHome home_;
  std::string trace_, path_;
};

TEST_F(ServicesTest, ClipboardInProcessCutsToCapacity) {
  ClipboardPut("abcdefg");
  EXPECT_EQ(ClipboardGet(5), "abcd");
  EXPECT_EQ(ClipboardGet(1), "");
  EXPECT_EQ(ClipboardGet(0), "");
  EXPECT_EQ(ClipboardGet(100), "abcdefg");
  ClipboardPut(std::string("antes\0depois", 12));  // the text ends at its zero
  EXPECT_EQ(ClipboardGet(100), "antes");
  EXPECT_EQ(test::TraceLines(trace_, "clip"), "abcdefg\nantes\n");
}

TEST_F(ServicesTest, ClipboardThroughTheSessionToolConvertsAtTheEdge) {
  std::string store = FakeXclip();
  ClipboardPut("a\xE7\xE3o \x80");  // ação €
  EXPECT_EQ(test::TempHome::ReadFile(store), "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
  // What comes back is the session's, not the process's own copy.
  test::TempHome::WriteFile(store, "p\xC3\xA9 \xE2\x9C\x93");  // pé ✓
  EXPECT_EQ(ClipboardGet(100), "p\xE9  ");  // a symbol Windows-1252 lacks is a blank
  EXPECT_EQ(ClipboardGet(3), "p\xE9");
}

TEST_F(ServicesTest, ClipboardNeverTrustsTheToolsBytes) {
  std::string store = FakeXclip();
  test::TempHome::WriteFile(store, std::string("ok\xFF\xC3", 4) + "z\xE2\x82");
  EXPECT_EQ(ClipboardGet(100), "ok??z??");  // each byte out of place is one '?'
  // A long text is cut at the capacity, also when the tool has more to give.
  test::TempHome::WriteFile(store, std::string(200000, 'x'));
  EXPECT_EQ(ClipboardGet(11), std::string(10, 'x'));
}

TEST_F(ServicesTest, ClipboardCarriesMegabytes) {
  FakeXclip();
  std::string big;
  for (int i = 0; big.size() < 3'000'000; ++i) big += "linha " + std::to_string(i) + " cora\xE7\xE3o\r\n";
  ClipboardPut(big);
  EXPECT_EQ(ClipboardGet(big.size() + 1), big);
}

TEST_F(ServicesTest, ClipboardFallsBackWhenTheToolFails) {
  std::string bin = home_.dir() + "/bin";
  test::TempHome::WriteFile(bin + "/xclip", "#!/bin/sh\nexit 1\n");
  chmod((bin + "/xclip").c_str(), 0755);
  setenv("PATH", (bin + ":" + path_).c_str(), 1);
  setenv("DISPLAY", ":77", 1);
  ClipboardPut("local");
  EXPECT_EQ(ClipboardGet(100), "local");
}

TEST_F(ServicesTest, BannerHighlightsTheCharacterBeforeThePosition) {
  MagnifierShow("sem banner", 2);  // nothing before setup
  MagnifierSetup(1, 1);
  MagnifierShow("abc", 1);
  MagnifierShow("abc", 3);
  MagnifierShow("abc", 0);
  // Zoom 10: eight characters wide, scrolling to keep the position in view.
  MagnifierSetup(1, 10);
  MagnifierShow("0123456789abcdef", 12);
  MagnifierShow("0123456789abcdef", 5);
  MagnifierSetup(1, 0);
  MagnifierShow("apagado", 2);
  EXPECT_EQ(test::TraceLines(trace_, "banner"), "abc\na[b]c\nabc\n3456789[a]\n[3]456789a\n");
}

TEST_F(ServicesTest, ToneLoopsUntilStoppedWithoutHanging) {
  ConsoleEnsureWindow();
  ToneStart(440);
  ConsoleWait(200);  // the pump keeps the loop fed
  ToneStart(880);    // a new tone replaces the running one
  ToneStop();
  ToneStop();
  ToneStart(0);  // no wave to build: silent
  EXPECT_EQ(test::TraceLines(trace_, "sound"), "tone\ntone\n");
}

// The capture holds the tone at twice its rate; its even samples are the tone's own.
TEST_F(ServicesTest, ToneIsASquareWaveThatLoops) {
  ConsoleEnsureWindow();
  std::string wav = home_.dir() + "/tone.wav";
  setenv("TIREL_AUDIO", ("capture:" + wav).c_str(), 1);
  ToneStart(1000);  // period 11 samples: 5 low, 6 high; 996 cycles, 10980 samples
  ToneStop();
  unsetenv("TIREL_AUDIO");
  std::string bytes = test::TempHome::ReadFile(wav);
  ASSERT_GT(bytes.size(), 44u + 2 * 2 * 10980);
  auto in = [&](size_t k) {
    size_t at = 44 + 2 * (2 * k + 2);
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  int16_t low = in(0);
  ASSERT_LT(low, 0);
  std::vector<int16_t> firstCycles, expected;
  for (size_t k = 0; k < 22; ++k) firstCycles.push_back(in(k));
  for (int k = 0; k < 22; ++k) expected.push_back(k % 11 < 5 ? low : static_cast<int16_t>(-low));
  EXPECT_EQ(firstCycles, expected);
  EXPECT_EQ(in(10969), low);      // the last cycle's start
  EXPECT_EQ(in(10978), -low);
  EXPECT_EQ(in(10979), 0);        // the wave ends on the middle level
  EXPECT_EQ(in(10980), low);      // and starts over
}

}  // namespace
}  // namespace tirel
