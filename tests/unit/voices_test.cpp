// The system voices and the engine selector without a speech service: espeak-ng in this process
// (to a WAV file and through the speech front to the wave player) and every way a start fails.
// tests/e2e/speech_dispatcher_test.py drives a real speech-dispatcher.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "interpreter/interpreter.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "speech/selector.h"
#include "speech/voices/voice_choice.h"
#include "test_env.h"

namespace tirel {
namespace {

std::vector<std::string> Names(const std::vector<VoiceEntry>& voices) {
  std::vector<std::string> out;
  for (const auto& v : voices) out.push_back(v.name);
  return out;
}

TEST(VoiceChoiceTest, PortugueseVoicesBrazilianFirstThenTheWholeListOrNone) {
  const std::vector<VoiceEntry> all = {{"af", "af"},     {"pt", "pt"},     {"br", "pt-BR"}, {"pt+v", "pt"},
                                       {"br+v", "pt_br"}, {"en", "en-US"}, {"por", "por"},  {"pt-pt", "PT-PT"}};
  EXPECT_EQ(Names(VoicesByNumber(all, false)), (std::vector<std::string>{"br", "br+v", "pt", "pt+v", "por", "pt-pt"}));
  const std::vector<VoiceEntry> foreign = {{"en", "en"}, {"de", "de"}};
  EXPECT_EQ(Names(VoicesByNumber(foreign, true)), (std::vector<std::string>{"en", "de"}));
  EXPECT_TRUE(VoicesByNumber(foreign, false).empty());

  EXPECT_EQ(VoiceNumbered(all, 0), nullptr);
  EXPECT_EQ(VoiceNumbered(all, 1), &all[0]);
  EXPECT_EQ(VoiceNumbered(all, 8), &all[7]);
  EXPECT_EQ(VoiceNumbered(all, 9), nullptr);
  EXPECT_EQ(VoiceNumbered(all, -1), nullptr);
}

TEST(VoiceChoiceTest, RatesAndPitchesStayInsideEachScale) {
  struct Case {
    int value, espeakRate, espeakPitch, dispatcher;
  } cases[] = {
      {0, 175, 50, 0},       {5, 303, 75, 50},       {-5, 101, 25, -50},
      {10, 450, 100, 100},  // 525 words a minute is past espeak-ng's fastest
      {-10, 80, 0, -100},   // and 58 below its slowest
      {-40, 80, 0, -100},   {200, 200, 100, 100},   // beyond 10 a rate is words a minute already
      {1000, 450, 100, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EspeakRate(c.value), c.espeakRate) << c.value;
    EXPECT_EQ(EspeakPitch(c.value), c.espeakPitch) << c.value;
    EXPECT_EQ(DispatcherScale(c.value), c.dispatcher) << c.value;
  }
}

struct WavFile {
  bool whole = false;  // RIFF and data sizes match the file's length
  int rate = 0, channels = 0, bits = 0;
  size_t dataBytes = 0;
  int peak = 0;
};

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

WavFile ReadWav(const std::string& path) {
  std::string b = test::TempHome::ReadFile(path);
  WavFile w;
  if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data")) return w;
  w.whole = Le32(b, 4) == b.size() - 8 && Le32(b, 40) == b.size() - 44;
  w.channels = static_cast<uint8_t>(b[22]);
  w.rate = static_cast<int>(Le32(b, 24));
  w.bits = static_cast<uint8_t>(b[34]);
  w.dataBytes = b.size() - 44;
  for (size_t i = 44; i + 1 < b.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, b.data() + i, 2);
    w.peak = std::max(w.peak, std::abs(static_cast<int>(v)));
  }
  return w;
}

// The wave player's device: one buffer played every 100 ms of program time, as a sound card
// plays in its own time; what reached it is counted.
struct Device {
  size_t bytes = 0;
  int writes = 0, resets = 0, pending = 0;
  bool dropped = false;
  int64_t lastFinish = 0;
  std::vector<std::pair<int, size_t>> opened;  // bits per sample, bytes written before
};

class CountingOutput : public platform::AudioOutput {
 public:
  explicit CountingOutput(Device& d) : d_(d) {}
  int Open(const platform::AudioFormat& f) override {
    d_.opened.emplace_back(f.bits, d_.bytes);
    return 0;
  }
  void Close() override {}
  void Write(const uint8_t*, size_t n) override {
    d_.bytes += n;
    ++d_.writes;
    ++d_.pending;
  }
  int TakeFinished() override {
    if (d_.dropped) {
      d_.dropped = false;
      return std::exchange(d_.pending, 0);
    }
    if (d_.pending == 0 || ClockNowMs() - d_.lastFinish < 100) return 0;
    d_.lastFinish = ClockNowMs();
    --d_.pending;
    return 1;
  }
  void Reset() override {
    ++d_.resets;
    d_.dropped = true;
  }

 private:
  Device& d_;
};

constexpr const char* kLongText =
    "Primeira frase, dita pela voz do sistema. Segunda frase, um pouco mais longa do que a primeira. "
    "Terceira frase. Quarta e \xFAltima frase, para que a fala dure alguns segundos.";

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleEnsureWindow();
    KeyQueueClear();
    SpeechInit(0, "");
    WavUseOutput(std::make_unique<CountingOutput>(dev_));
    unsetenv("SPEECHD_ADDRESS");
  }
  void TearDown() override {
    KeyQueueClear();
    SpeechReconfigure(0, false, 5, 0, 0, 0);
    EngineClose();
    WavUseOutput(nullptr);
    unsetenv("SPEECHD_ADDRESS");
  }
  std::string Path(const std::string& name) const { return home_.dir() + "/" + name; }
  test::TempHome home_;
  Device dev_;
};

TEST_F(EngineTest, EspeakWritesAWholeWavFileAfterEveryText) {
  const std::string path = Path("fala.wav");
  ASSERT_TRUE(EngineStart(0, 0, 0, path, 4)) << EngineLastError();
  EXPECT_EQ(EngineKind(), 4);
  EngineSpeak("Bom dia. Como vai?");
  WavFile first = ReadWav(path);
  EXPECT_TRUE(first.whole);
  EXPECT_EQ(first.rate, 22050);
  EXPECT_EQ(first.channels, 1);
  EXPECT_EQ(first.bits, 16);
  EXPECT_GT(first.dataBytes, 22050u);       // more than half a second of speech
  EXPECT_LT(first.dataBytes, 22050u * 2 * 5);
  EXPECT_GT(first.peak, 1000);               // not silence
  EXPECT_FALSE(EngineIsSpeaking(false));     // to a file, speaking ends with the call
  EngineSpeak("   ");
  EXPECT_EQ(ReadWav(path).dataBytes, first.dataBytes);
  EngineSpeak("7");                          // read as a number, not dropped
  WavFile second = ReadWav(path);
  EXPECT_TRUE(second.whole);
  EXPECT_GT(second.dataBytes, first.dataBytes + 4410);
  EngineClose();
  WavFile closed = ReadWav(path);
  EXPECT_TRUE(closed.whole);
  EXPECT_EQ(closed.dataBytes, second.dataBytes);
}

// Every start that cannot work says why and fails at once, the speech service's included.
TEST_F(EngineTest, StartsThatCannotWorkFailWithTheirReason) {
  // A service that takes the connection and never answers.
  const std::string silent = Path("silent.sock");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, silent.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  struct Case {
    int kind, voice;
    std::string file, address, reason;
  } cases[] = {
      {4, 3, "", "", "n\xE3o tem a voz 3 em portugu\xEAs"},
      {4, 1, Path("nao/existe/fala.wav"), "", "arquivo de sa\xED" "da n\xE3o pode ser criado"},
      {5, 1, "", "unix_socket:" + Path("nenhum.sock"), "n\xE3o est\xE1 respondendo"},
      {54, 0, "", "unix_socket:" + silent, "n\xE3o est\xE1 respondendo"},
      {7, 1, Path("fala.wav"), "unix_socket:" + silent, "n\xE3o grava arquivos"},
      {3, 1, "", "", "Voz do MBROLA n\xE3o encontrada"},
  };
  const belta::BeltaOutput idle{[](const uint8_t*, size_t) {}, [] { return false; }, [] {}, [](int) {},
                                [] { return belta::SpeedOptions{}; }, [](belta::SpeedOptions) {}};
  EngineSetBelta({Path("nao-existe/br4"), {}, idle});
  for (const auto& c : cases) {
    setenv("SPEECHD_ADDRESS", c.address.c_str(), 1);
    EXPECT_FALSE(EngineStart(c.voice, 0, 0, c.file, c.kind)) << c.kind;
    EXPECT_NE(EngineLastError().find(c.reason), std::string::npos) << c.kind << ": " << EngineLastError();
    EXPECT_EQ(EngineKind(), c.kind);
    EXPECT_FALSE(EngineIsSpeaking(false));
    EngineSpeak("nada");
    EXPECT_FALSE(EngineIsSpeaking(false));
  }
  close(listener);
}

// Through the speech front, Speak returns while the voice goes on; the sound reaching the device
// is all of it (as much as the same text written to a file), and a key silences it at once.
TEST_F(EngineTest, EspeakSpeaksThroughTheWavePlayerUntilAKey) {
  SpeechReconfigure(3, true, 4, 1, 0, 0);
  ASSERT_EQ(EngineKind(), 4);
  Speak(kLongText);
  EXPECT_TRUE(EngineIsSpeaking(true));  // text still to synthesise: Speak did not wait for it
  while (IsSpeaking()) ConsoleWait(10);
  const size_t played = dev_.bytes;

  ASSERT_TRUE(EngineStart(1, 0, 0, Path("igual.wav"), 4));
  EngineSpeak(kLongText);
  EngineClose();
  const size_t written = ReadWav(Path("igual.wav")).dataBytes;
  // Synthesis differs by a few samples from one run to the next; a piece lost would be seconds.
  EXPECT_NEAR(static_cast<double>(played), static_cast<double>(written), 4096);

  SpeechReconfigure(3, true, 4, 1, 0, 0);
  dev_ = Device{};
  Speak(kLongText);
  while (dev_.writes < 3) ConsoleWait(10);
  KeyQueuePush('x');
  EXPECT_FALSE(IsSpeaking());
  EXPECT_GT(dev_.resets, 0);
  EXPECT_FALSE(EngineIsSpeaking(false));
  const size_t atKey = dev_.bytes;
  KeyQueueClear();
  for (int i = 0; i < 20; ++i) ConsoleWait(50);
  EXPECT_EQ(dev_.bytes, atKey);
  EXPECT_LT(atKey, written / 2);

  // Stopped without a key (the player's key interrupt off, a program switching voices).
  Speak(kLongText);
  while (dev_.writes < 3) ConsoleWait(10);
  StopSpeech();
  EXPECT_FALSE(EngineIsSpeaking(false));
}

// A cue waits for the engine's utterance instead of cutting into it.
TEST_F(EngineTest, CuesWaitForTheEngineUtterance) {
  SpeechReconfigure(3, true, 4, 1, 0, 0);
  Speak(kLongText);
  EXPECT_TRUE(EngineIsSpeaking(false));
  ShortBeep();  // 8-bit: the device is opened again for it
  const size_t spoken = dev_.opened.back().second;
  EXPECT_EQ(dev_.opened.back().first, 8);
  EXPECT_GT(spoken, 400000u);  // the whole utterance came first
  while (IsSpeaking()) ConsoleWait(10);
  EXPECT_LT(dev_.bytes - spoken, 4096u);
}

// The Belta engine hears a key only through the selector's poll, whatever the player's key
// interrupt option says.
TEST_F(EngineTest, AKeyStopsTheBeltaEngineAtTheNextPoll) {
  SpeechReconfigure(3, true, 3, 0, 0, 0);
  ASSERT_EQ(EngineKind(), 3);
  WavSetKeyInterrupt(false);
  Speak(kLongText);  // returns with the last of the sound still queued
  EXPECT_TRUE(EngineIsSpeaking(false));
  KeyQueuePush('x');
  EXPECT_FALSE(EngineIsSpeaking(false));
  EXPECT_GT(dev_.resets, 0);
  const size_t atKey = dev_.bytes;
  for (int i = 0; i < 20; ++i) ConsoleWait(50);
  EXPECT_EQ(dev_.bytes, atKey);
  WavSetKeyInterrupt(true);
}

// Rates and pitches past the ends of their scale speak as the ends do, never with a duration or
// a pitch of nothing.
TEST_F(EngineTest, BeltaRatesBeyondTheScaleSpeakAsItsEnds) {
  auto length = [&](int speed, int pitch) {
    const std::string path = Path("belta" + std::to_string(speed) + "_" + std::to_string(pitch) + ".wav");
    EXPECT_TRUE(EngineStart(0, speed, pitch, path, 3)) << EngineLastError();
    EngineSpeak("Uma frase para medir.");
    EngineClose();
    WavFile w = ReadWav(path);
    EXPECT_TRUE(w.whole);
    EXPECT_GT(w.peak, 1000);
    return w.dataBytes;
  };
  const size_t normal = length(0, 0), fastest = length(10, 0);
  EXPECT_LT(fastest, normal);
  EXPECT_EQ(length(40, 0), fastest);
  EXPECT_EQ(length(-40, 0), length(-10, 0));
  EXPECT_GT(length(0, -40), normal / 2);
}

TEST_F(EngineTest, SintConfigWantsSixNumbersAndATypeFrom0To2) {
  InterpreterReset();
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"SINTCONFIG", false},
      {"SINTCONFIG 1 3 4 1 0", false},
      {"SINTCONFIG 3 -1 -1 -1 -1 -1", false},
      {"SINTCONFIG -1 -1 -1 -1 -1 -1", false},
      {"SINTCONFIG 1 3 quatro 1 0 0", false},
      {"SINTCONFIG 1 3 \"4x\" 1 0 0", false},
      {"SINTCONFIG 0 3 4 1 0 0", true},
      {"SINTCONFIG 1 3 4 1 0 0", true},
      {"SINTCONFIG 2 -1 -1 -1 -1 -1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.line;
  InterpreterReset();
}

}  // namespace
}  // namespace tirel
