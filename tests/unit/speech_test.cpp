#include "console/speech.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "test_env.h"

namespace tirel {
namespace {

// Built-in speech with the installed data, observed through the trace's sound events.
class SpeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = home_.dir() + "/trace";
    setenv("TIREL_TRACE", trace_.c_str(), 1);
    TraceReopen();
    ConsoleEnsureWindow();
    KeyQueueClear();
    SpeechInit(0, "");
    WavUseOutput(nullptr);
  }
  void TearDown() override {
    unsetenv("TIREL_TRACE");
    TraceReopen();
    KeyQueueClear();
  }
  // The sounds played since the last call: recordings by name, "synth", beeps.
  std::vector<std::string> Sounds() {
    std::string all = test::TempHome::ReadFile(trace_);
    std::vector<std::string> out;
    size_t pos = seen_;
    seen_ = all.size();
    const std::string letters = "\\\\som\\\\letras\\\\";
    while (pos < all.size()) {
      size_t nl = all.find('\n', pos);
      std::string line = all.substr(pos, nl - pos);
      pos = nl + 1;
      if (line.rfind("sound\t", 0) != 0) continue;
      std::string d = line.substr(6);
      if (size_t at = d.rfind(letters); at != std::string::npos) d = d.substr(at + letters.size());
      if (d.size() > 4 && d.substr(d.size() - 4) == ".wav") d.resize(d.size() - 4);
      out.push_back(d);
    }
    return out;
  }
  test::TempHome home_;
  std::string trace_;
  size_t seen_ = 0;
};

using V = std::vector<std::string>;

TEST_F(SpeakTest, DigitsDashesAndSymbols) {
  struct Case {
    const char* text;
    V sounds;
  } cases[] = {
      {"007", {"_zero", "_zero", "_sete"}},
      {"12-34", {"_49", "_50", "_45", "_51", "_52"}},
      {"1234567", {"_49", "_50", "_51", "_52", "_53", "_54", "_55"}},
      {"-5", {"_MENOS", "_cinco"}},
      {"a - b", {"synth", "_45", "synth"}},
      {"=========", {"_61", "_61", "_61", "_61", "beep-short", "beep-short", "beep-short", "beep-short", "beep-short"}},
      {"http://x.com", {"synth", "_58", "_47", "_47", "synth", "_46", "synth"}},
      {"www", {"_119", "_119", "_119"}},
      {"WwW", {"_87", "_119", "_87"}},
      {"\xC7", {"_199"}},  // a lone Ç from its recording, not as the rules' two s's
      {"a \xE7 b", {"synth", "_231", "synth"}},
      {"\xE7\xE7", {"synth"}},
      {"a\tb", {"synth", "_FON9", "synth"}},
      {"casa-grande", {"synth", "synth"}},  // a hyphenated word goes on without a sound
  };
  for (const auto& c : cases) {
    Speak(c.text);
    EXPECT_EQ(Sounds(), c.sounds) << c.text;
  }
  Speak("123456");
  V words = Sounds();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), "_cento");
  for (const auto& w : words) EXPECT_NE(w.size(), 3u) << w;  // no digit names
}

TEST_F(SpeakTest, PunctuationIsNamedAndPaused) {
  int64_t before = ClockNowMs();
  Speak("Bom dia, tudo bem.");
  EXPECT_EQ(Sounds(), (V{"synth", "_44", "synth", "_46"}));
  // The comma pause (150 ms) and the final period's (250 ms: the text always gets a blank).
  EXPECT_GE(ClockNowMs() - before, 400);
}

TEST_F(SpeakTest, AWaitingKeyStopsSpeechAndStaysForTheReader) {
  CharacterTranslate('x', 0);
  Speak("Bom dia 123");
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(KeyQueueCount(), 1u);
}

}  // namespace
}  // namespace tirel

namespace tirel {
namespace {

// Types a key when the first sound reaches the device, as a user interrupting speech.
class KeyOnFirstSound : public platform::AudioOutput {
 public:
  int Open(const platform::AudioFormat&) override { return 0; }
  void Close() override {}
  void Write(const uint8_t*, size_t) override {
    if (writes_++ == 0) CharacterTranslate('x', 0);
    ++finished_;
  }
  int TakeFinished() override { return std::exchange(finished_, 0); }
  void Reset() override {}

 private:
  int writes_ = 0, finished_ = 0;
};

TEST_F(SpeakTest, AKeyDuringSpeechStopsItAtTheNextPiece) {
  WavUseOutput(std::make_unique<KeyOnFirstSound>());
  Speak("1 2 3 4");
  EXPECT_EQ(Sounds(), V{"_um"});
  EXPECT_EQ(KeyQueueCount(), 1u);
  EXPECT_EQ(ConsoleReadKey(), 'x');
}

}  // namespace
}  // namespace tirel

#include "console/magnifier.h"

namespace tirel {
namespace {

TEST(LowVision, ZoomSetsUpTheBannerOnTheTopRow) {
  test::TempHome home;
  std::string trace = home.dir() + "/trace";
  setenv("TIREL_TRACE", trace.c_str(), 1);
  TraceReopen();
  struct Case {
    const char* zoom;
    bool banner;
  } cases[] = {{"", false}, {"0", false}, {"2", true}, {"x", true}, {"11", true}};  // bad values give 3
  for (const auto& c : cases) {
    test::TempHome::WriteFile(home.UserIni(), std::string("[BAIXAVISAO]\r\nAMPLIACAO=") + c.zoom + "\r\n");
    MagnifierSetup(1, 0);
    SpeechInit(0, "");
    std::string before = test::TempHome::ReadFile(trace);
    MagnifierShow("abc", 2);
    std::string added = test::TempHome::ReadFile(trace).substr(before.size());
    EXPECT_EQ(added.find("banner\t") != std::string::npos, c.banner) << c.zoom << ": " << added;
  }
  MagnifierSetup(1, 0);
  unsetenv("TIREL_TRACE");
  TraceReopen();
}

}  // namespace
}  // namespace tirel

#include "platform/notice.h"
#include "typed_keys.h"

namespace tirel {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

class UserNoticeTest : public test::TypedKeysTest {};

// At the start a notice for the console is written on its own line and spoken; one the front
// end shows itself is only spoken. Later, while a reader waits, nothing is written over the
// screen the program has drawn: every notice is only spoken, before the key is read.
TEST_F(UserNoticeTest, WrittenAtTheStartOnlySpokenWhileAReaderWaits) {
  WithKeys("x", [&] {
    platform::PostUserNotice({"Sem som.", true});
    platform::PostUserNotice({"Terminal pequeno.", false});
    SpeakUserNotices();
    EXPECT_EQ(ConsoleRowText(1), "Sem som.");
    EXPECT_EQ(ConsoleRowText(2), "");
    Events said;
    for (const auto& e : TraceEvents())
      if (e.first == "say" || e.first == "write") said.push_back(e);
    EXPECT_EQ(said, (Events{{"write", "Sem som."}, {"say", "Sem som."}, {"write", "\\r\\n"},
                            {"say", "Terminal pequeno."}}));

    ConsoleGoTo(5, 10);
    platform::PostUserNotice({"Outra vez sem som.", true});
    EXPECT_EQ(ConsoleReadKey(), 'x');
    EXPECT_EQ(ConsoleRowText(10), "");
    EXPECT_EQ(ConsoleColumn(), 5);
    said.clear();
    for (const auto& e : TraceEvents())
      if (e.first == "say" || e.first == "write" || e.first == "key") said.push_back(e);
    EXPECT_EQ(said, (Events{{"say", "Outra vez sem som."}, {"key", "x"}}));
  });
}

}  // namespace
}  // namespace tirel
