// speech-dispatcher through our wrapper, the selector and the speech front, against the real
// service that speech_dispatcher_test.py starts (SPEECHD_ADDRESS, SPEECHD_PID). The tests run
// in order; the last one ends the service.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/trace.h"
#include "speech/selector.h"
#include "speech/voices/dispatcher_voice.h"
#include "tests/unit/test_env.h"

namespace tirel {
namespace {

namespace voice = dispatcher_voice;

constexpr const char* kLongText =
    "Esta frase longa fica falando por v\xE1rios segundos, para que haja tempo de interromper a voz do "
    "servi\xE7o enquanto ela ainda fala, e de ver que ela se cala.";

// Polls in real time (the service does not follow the headless front end's program time).
bool Within(int milliseconds, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    ConsoleWait(10);
  }
  return true;
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("SPEECHD_ADDRESS"), nullptr);
    trace_ = home_.dir() + "/trace";
    setenv("TIREL_TRACE", trace_.c_str(), 1);
    TraceReopen();
    ConsoleEnsureWindow();
    KeyQueueClear();
    SpeechInit(0, "");
  }
  void TearDown() override {
    KeyQueueClear();
    SpeechReconfigure(0, false, 5, 0, 0, 0);
    EngineClose();
  }
  test::TempHome home_;
  std::string trace_;
};

TEST_F(DispatcherTest, SpeaksAsynchronouslyUntilTheEndOrACancel) {
  ASSERT_TRUE(EngineStart(1, 0, 0, "", 5)) << EngineLastError();
  EngineSpeak(kLongText);
  EXPECT_TRUE(EngineIsSpeaking(false));
  ASSERT_TRUE(Within(10000, voice::VoiceServiceBegun)) << "no BEGIN from the service";
  EXPECT_TRUE(EngineIsSpeaking(false));
  EngineStop();
  EXPECT_FALSE(EngineIsSpeaking(false));
  EXPECT_TRUE(Within(5000, voice::VoiceServiceQuiet)) << "no CANCEL from the service";

  EngineSpeak("Fim.");
  EXPECT_TRUE(EngineIsSpeaking(false));
  EXPECT_TRUE(Within(10000, [] { return !EngineIsSpeaking(false); })) << "no END from the service";
  EXPECT_TRUE(voice::VoiceServiceQuiet());
  // A blank text is not sent: nothing would ever report its end.
  EngineSpeak("  ");
  EXPECT_FALSE(EngineIsSpeaking(false));
  EngineClose();
  EXPECT_FALSE(EngineIsSpeaking(false));
}

TEST_F(DispatcherTest, VoiceNumbersPastTheListStillStart) {
  EXPECT_TRUE(EngineStart(100000, 5, -5, "", 54)) << EngineLastError();
  EngineClose();
}

// The wave player's device: notes whether the service had finished when the first sound came.
class CueDevice : public platform::AudioOutput {
 public:
  explicit CueDevice(int& heardDuringSpeech) : during_(heardDuringSpeech) {}
  int Open(const platform::AudioFormat&) override { return 0; }
  void Close() override {}
  void Write(const uint8_t*, size_t) override {
    if (!dispatcher_voice::VoiceServiceQuiet()) ++during_;
    ++pending_;
  }
  int TakeFinished() override { return std::exchange(pending_, 0); }
  void Reset() override {}

 private:
  int& during_;
  int pending_ = 0;
};

// Through the speech front: a cue waits for the service's utterance, a key silences it.
TEST_F(DispatcherTest, CuesWaitAndAKeyStopsTheService) {
  SpeechReconfigure(3, true, 5, 1, 3, 0);
  ASSERT_EQ(test::TraceLines(trace_, "engine"), "start 5 1 3 0\n");
  int cueDuringSpeech = 0;
  WavUseOutput(std::make_unique<CueDevice>(cueDuringSpeech));
  Speak("Uma frase curta.");
  ShortBeep();
  WavUseOutput(nullptr);
  EXPECT_EQ(cueDuringSpeech, 0) << "the cue was played over the utterance";

  Speak(kLongText);
  ASSERT_TRUE(Within(10000, voice::VoiceServiceBegun));
  EXPECT_TRUE(IsSpeaking());
  KeyQueuePush('x');
  EXPECT_FALSE(IsSpeaking());
  EXPECT_TRUE(Within(5000, voice::VoiceServiceQuiet));
}

// The service ends mid-sentence: the program does not wait for ever for the end, and the
// synthesiser takes the speech back with a notice.
TEST_F(DispatcherTest, AServiceThatGoesAwayGivesTheSpeechBack) {
  SpeechReconfigure(3, true, 5, 1, 0, 0);
  Speak(kLongText);
  ASSERT_TRUE(Within(10000, voice::VoiceServiceBegun));
  kill(static_cast<pid_t>(std::stol(getenv("SPEECHD_PID"))), SIGKILL);
  EXPECT_TRUE(Within(5000, [] { return !IsSpeaking(); }));
  Speak("depois");
  std::string engine = test::TraceLines(trace_, "engine");
  EXPECT_NE(engine.find("lost 5\n"), std::string::npos) << engine;
  std::string says = test::TraceLines(trace_, "say");
  EXPECT_NE(says.find("A voz do speech-dispatcher deixou de responder"), std::string::npos) << says;
  EXPECT_NE(test::TraceLines(trace_, "sound").find("synth"), std::string::npos);
}

}  // namespace
}  // namespace tirel
