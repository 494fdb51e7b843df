// The Belta engine's audio side with the real mbrola and its br4 voice.
#include "speech/belta/belta.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace tirel::belta {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kVoice = BeltaDatabasePath("br4", "");

// What the engine handed the player, and what it asked of it.
struct Recorder {
  std::vector<Bytes> images;
  int waits = 0, stops = 0, saves = 0;
  bool busy = false;
  SpeedOptions restored{};
  // Run when the first image arrives (a stop, a kill), as a pump would run it.
  void (*onFirstImage)() = nullptr;
  void (*onWait)() = nullptr;
};
Recorder r;

const BeltaOutput kOutput{
    [](const uint8_t* image, size_t size) {
      r.images.emplace_back(image, image + size);
      if (r.images.size() == 1 && r.onFirstImage) r.onFirstImage();
    },
    [] { return r.busy; },
    [] { ++r.stops; },
    [](int ms) {
      ++r.waits;
      if (r.onWait) r.onWait();
      poll(nullptr, 0, ms);
    },
    [] {
      ++r.saves;
      return SpeedOptions{true, true};
    },
    [](SpeedOptions saved) { r.restored = saved; },
};

uint32_t Get(const Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// A word of phonemes whose diphones br4 all has, n times; its length in ms adds to *ms.
std::vector<std::string> Words(int n, int* ms = nullptr) {
  static const char* word[] = {"m 70", "a 110 50 220", "l 60", "a 120 80 200", "d 60",
                               "a 100", "k 80", "a 110 50 210", "t 70", "a 90"};
  std::vector<std::string> lines{"_ 100"};
  int total = 100;
  for (int i = 0; i < n; ++i)
    for (const char* p : word) {
      lines.emplace_back(p);
      total += std::atoi(std::strchr(p, ' ') + 1);
    }
  lines.emplace_back("_ 100");
  total += 100;
  if (ms) *ms = total;
  return lines;
}

size_t AudioBytes() {
  size_t n = 0;
  for (const Bytes& i : r.images) n += Get(i, 40, 4);
  return n;
}

bool Loud(const Bytes& image) {
  for (size_t i = 44; i + 1 < image.size(); i += 2)
    if (std::abs(static_cast<int16_t>(Get(image, i, 2))) > 2000) return true;
  return false;
}

// Our children that have ended and were never reaped.
int Zombies() {
  int n = 0;
  const std::string me = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (state == "Z" && parent == me) ++n;
  }
  return n;
}

class BeltaEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(60);  // a test that would hang ends the run instead
    r = Recorder{};
    BeltaSetOutputFile("");
  }
  void TearDown() override {
    BeltaClose();
    EXPECT_EQ(Zombies(), 0);
    alarm(0);
  }
  static bool Start(const std::string& voice = kVoice, BeltaFiles f = Installed()) {
    return BeltaStart(voice, f.rules, f.exceptions, f.diphones, f.prosody, f.abbreviations, kOutput);
  }
  // The data files the build installs beside the tests (share/tirel/belta).
  static BeltaFiles Installed() { return BeltaDataFiles({}, FromSystemText(platform::DataDirectory()) + "/belta"); }
};

TEST_F(BeltaEngine, PhoLinesBecomeChunksOfAudioAtTheVoicesRate) {
  ASSERT_TRUE(Start()) << BeltaLastError();
  int ms = 0;
  ASSERT_TRUE(BeltaSpeakPho(Words(1, &ms)));
  ASSERT_EQ(r.images.size(), 1u);
  const Bytes& image = r.images[0];
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
  EXPECT_EQ(Get(image, 4, 4), image.size() - 8);
  EXPECT_EQ(Get(image, 22, 2), 1u);       // mono
  EXPECT_EQ(Get(image, 24, 4), 16000u);   // br4's rate
  EXPECT_EQ(Get(image, 34, 2), 16u);
  EXPECT_EQ(Get(image, 40, 4), image.size() - 44);
  EXPECT_NEAR(static_cast<double>(AudioBytes()), ms * 32.0, ms * 32.0 * 0.05);
  EXPECT_TRUE(Loud(image));
  // The player's speed options were off for the utterance and came back after it.
  EXPECT_EQ(r.saves, 1);
  EXPECT_TRUE(r.restored.fast && r.restored.cutSpeech);
}

TEST_F(BeltaEngine, ALongUtteranceStreamsInChunksUnder64000Bytes) {
  ASSERT_TRUE(Start());
  int ms = 0;
  ASSERT_TRUE(BeltaSpeakPho(Words(20, &ms)));  // about 17 s
  ASSERT_GT(r.images.size(), 5u);
  for (size_t i = 0; i < r.images.size(); ++i) {
    const size_t data = Get(r.images[i], 40, 4);
    EXPECT_LT(data, 64000u) << i;
    EXPECT_EQ(data % 2, 0u) << i;
    if (i + 1 < r.images.size()) {
      EXPECT_GE(data, 64000u - 8192u) << i;
    }
  }
  EXPECT_NEAR(static_cast<double>(AudioBytes()), ms * 32.0, ms * 32.0 * 0.05);
}

TEST_F(BeltaEngine, ShortAndEmptyUtterances) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(BeltaSpeak(" \t "));
  EXPECT_TRUE(r.images.empty());
  // Under 256 bytes of audio: a 256-byte chunk, the rest silence.
  ASSERT_TRUE(BeltaSpeakPho({"_ 5"}));
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(r.images[0].size(), 44u + 256u);
  EXPECT_EQ(r.images[0].back(), 0);
}

TEST_F(BeltaEngine, LinesMbrolaCannotReadNeverReachIt) {
  ASSERT_TRUE(Start());
  const int child = BeltaChildProcess();
  // Each of these would end mbrola, flush it early, or slow every later utterance.
  EXPECT_TRUE(BeltaSpeakPho({"_ 50", "a", "a x", "a 100 50", "a 100\n#", "a 1\x01", "a 1.2.3", ";; T=4", "",
                            "a 100", "_ 50"}));
  EXPECT_EQ(BeltaChildProcess(), child);
  // Values past what mbrola survives are brought within it; a long silence keeps its length.
  r.images.clear();
  EXPECT_TRUE(BeltaSpeakPho({"_ 7000", "a 100 50 20000", "a 30000 0 1000", "_ 50"}));
  EXPECT_EQ(BeltaChildProcess(), child);
  EXPECT_NEAR(static_cast<double>(AudioBytes()), (7000 + 100 + 2000 + 50) * 32.0, 9150 * 32.0 * 0.05);
  r.images.clear();
  int ms = 0;
  EXPECT_TRUE(BeltaSpeakPho(Words(1, &ms)));
  EXPECT_NEAR(static_cast<double>(AudioBytes()), ms * 32.0, ms * 32.0 * 0.05);
}

TEST_F(BeltaEngine, WavFileHeaderMatchesItsLength) {
  const fs::path file = fs::temp_directory_path() / ("belta-" + std::to_string(getpid()) + ".wav");
  BeltaSetOutputFile(file.string());
  ASSERT_TRUE(Start()) << BeltaLastError();
  int ms1 = 0, ms2 = 0;
  ASSERT_TRUE(BeltaSpeakPho(Words(4, &ms1)));
  EXPECT_FALSE(BeltaIsSpeaking());
  ASSERT_TRUE(BeltaSpeakPho(Words(2, &ms2)));
  BeltaClose();
  EXPECT_TRUE(r.images.empty());
  std::ifstream in(file, std::ios::binary);
  Bytes wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(Get(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(Get(wav, 40, 4), wav.size() - 44);
  EXPECT_EQ(Get(wav, 24, 4), 16000u);
  EXPECT_NEAR(static_cast<double>(wav.size() - 44), (ms1 + ms2) * 32.0, (ms1 + ms2) * 32.0 * 0.05);
}

TEST_F(BeltaEngine, ClosedFromInsideAnUtterance) {
  const fs::path file = fs::temp_directory_path() / ("belta-close-" + std::to_string(getpid()) + ".wav");
  BeltaSetOutputFile(file.string());
  ASSERT_TRUE(Start());
  // As when the program is ended inside one of the waits the engine asked for.
  r.onWait = [] {
    r.onWait = nullptr;
    BeltaClose();
  };
  BeltaSpeakPho(Words(40));
  EXPECT_GT(r.waits, 0);
  EXPECT_EQ(BeltaChildProcess(), 0);
  EXPECT_TRUE(r.images.empty());
  std::ifstream in(file, std::ios::binary);
  Bytes wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(Get(wav, 40, 4), wav.size() - 44);
  EXPECT_EQ(Get(wav, 4, 4), wav.size() - 8);
  EXPECT_FALSE(BeltaSpeakPho(Words(1)));  // closed: nothing more is spoken

  // In playback, from inside the player: no chunk more, and no mbrola started again.
  BeltaSetOutputFile("");
  ASSERT_TRUE(Start());
  r = Recorder{};
  r.onFirstImage = [] { BeltaClose(); };
  EXPECT_FALSE(BeltaSpeakPho(Words(40)));
  EXPECT_EQ(r.images.size(), 1u);
  EXPECT_EQ(BeltaChildProcess(), 0);
}

TEST_F(BeltaEngine, StartFailsClearly) {
  BeltaSetOutputFile("/nonexistent-dir/out.wav");
  EXPECT_FALSE(Start());
  EXPECT_EQ(BeltaLastError(), "Arquivo de sa\xED" "da n\xE3o pode ser criado");
  BeltaSetOutputFile("");

  EXPECT_FALSE(Start("/nonexistent/br4"));
  EXPECT_NE(BeltaLastError().find("/nonexistent/br4"), std::string::npos);

  // A voice file mbrola cannot read: it ends at once, and the start says so.
  const fs::path bad = fs::temp_directory_path() / ("belta-bad-" + std::to_string(getpid()));
  std::ofstream(bad) << "not a voice";
  EXPECT_FALSE(Start(bad.string()));
  EXPECT_NE(BeltaLastError().find("respondeu"), std::string::npos);
  fs::remove(bad);

  const std::string path = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(Start());
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(BeltaLastError().find("mbrola"), std::string::npos);
  EXPECT_EQ(BeltaChildProcess(), 0);
}

TEST_F(BeltaEngine, DataFilesThatCannotBeLoadedFailTheStart) {
  struct Case {
    std::string BeltaFiles::*file;
    const char* error;
  } cases[] = {
      {&BeltaFiles::rules, "Erro na base de dados de portugu\xEAs"},
      {&BeltaFiles::exceptions, "Erro na base de dados de portugu\xEAs"},
      {&BeltaFiles::abbreviations, "Erro no arquivo de abreviaturas"},
      {&BeltaFiles::prosody, "Erro no arquivo de pros\xF3" "dia"},
      {&BeltaFiles::diphones, "Erro no arquivo de pros\xF3" "dia"},
  };
  for (const Case& c : cases) {
    BeltaFiles f = Installed();
    f.*c.file = "/nonexistent/portug.x";
    EXPECT_FALSE(Start(kVoice, f)) << c.error;
    EXPECT_EQ(BeltaLastError().rfind(c.error, 0), 0u) << BeltaLastError();
    EXPECT_EQ(BeltaChildProcess(), 0) << c.error;  // no mbrola left behind a failed start
  }
}

// 600 characters of ordinary Brazilian Portuguese prose.
const std::string kParagraph = Utf8ToCp1252(
    "A cidade acordou devagar naquela manhã de inverno. As ruas ainda estavam molhadas da chuva "
    "da noite, e o cheiro de pão quente saía da padaria da esquina. Dona Maria abriu a janela, "
    "olhou o céu cinzento e decidiu que era um bom dia para visitar a irmã, que morava do outro "
    "lado do rio. Pegou o guarda-chuva, a bolsa e um pacote de biscoitos que tinha feito na véspera. "
    "No ponto de ônibus, encontrou o vizinho, um professor aposentado que gostava de conversar sobre "
    "história e futebol. Os dois falaram do tempo, do preço das coisas e da festa da igreja, até que "
    "o ônibus chegou, cheio de estudantes barulhentos.");

TEST_F(BeltaEngine, AParagraphIsSpokenFromItsText) {
  ASSERT_TRUE(Start()) << BeltaLastError();
  ASSERT_TRUE(BeltaSpeak(kParagraph));
  const double seconds = static_cast<double>(AudioBytes()) / 32000.0;
  // About 100 words: neither a few syllables nor a stretched drone.
  EXPECT_GT(seconds, 20.0);
  EXPECT_LT(seconds, 80.0);
  EXPECT_GT(r.images.size(), 10u);
  size_t loud = 0;
  for (const Bytes& image : r.images) loud += Loud(image);
  EXPECT_EQ(loud, r.images.size());

  // The factors reach the timing: speed 3's 0.6 makes it shorter in proportion.
  r = Recorder{};
  BeltaSetFactors(1.0, 0.6);
  ASSERT_TRUE(BeltaSpeak(kParagraph));
  BeltaSetFactors(1.0, 1.0);
  EXPECT_NEAR(static_cast<double>(AudioBytes()) / 32000.0 / seconds, 0.6, 0.08);
}

TEST_F(BeltaEngine, StopDropsTheRestAndTheNextUtteranceIsClean) {
  ASSERT_TRUE(Start());
  int ms = 0;
  ASSERT_TRUE(BeltaSpeakPho(Words(2, &ms)));
  const size_t alone = AudioBytes();

  r = Recorder{};
  r.onFirstImage = [] {
    EXPECT_TRUE(BeltaIsSpeaking());
    BeltaStop();
    EXPECT_FALSE(BeltaIsSpeaking());
  };
  EXPECT_TRUE(BeltaSpeakPho(Words(60)));  // about 50 s, stopped after its first 2
  EXPECT_EQ(r.images.size(), 1u);
  EXPECT_GE(r.stops, 2);  // at the stop, and again once the player had taken its chunk
  EXPECT_FALSE(BeltaIsSpeaking());

  // Nothing of the stopped utterance comes with the next one.
  r = Recorder{};
  ASSERT_TRUE(BeltaSpeakPho(Words(2)));
  EXPECT_NEAR(static_cast<double>(AudioBytes()), static_cast<double>(alone), 400.0);
}

TEST_F(BeltaEngine, AChildKilledMidUtteranceFailsItAloneAndIsReaped) {
  ASSERT_TRUE(Start());
  static int killed;
  killed = BeltaChildProcess();
  ASSERT_GT(killed, 0);
  r.onFirstImage = [] { kill(killed, SIGKILL); };
  EXPECT_FALSE(BeltaSpeakPho(Words(40)));
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(killed)));
  EXPECT_EQ(Zombies(), 0);

  r = Recorder{};
  int ms = 0;
  EXPECT_TRUE(BeltaSpeakPho(Words(2, &ms)));
  EXPECT_NE(BeltaChildProcess(), killed);
  EXPECT_NEAR(static_cast<double>(AudioBytes()), ms * 32.0, ms * 32.0 * 0.05);
}

TEST_F(BeltaEngine, AChildThatKeepsDyingIsStartedOncePerUtterance) {
  ASSERT_TRUE(Start());
  // From now on "mbrola" is a program that ends at once.
  const fs::path dir = fs::temp_directory_path() / ("belta-path-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "mbrola") << "#!/bin/sh\nexit 3\n";
  fs::permissions(dir / "mbrola", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", dir.c_str(), 1);
  kill(BeltaChildProcess(), SIGKILL);
  EXPECT_FALSE(BeltaSpeakPho(Words(1)));
  EXPECT_FALSE(BeltaSpeakPho(Words(1)));
  EXPECT_TRUE(r.images.empty());
  EXPECT_EQ(Zombies(), 0);
  setenv("PATH", path.c_str(), 1);
  fs::remove_all(dir);
  EXPECT_TRUE(BeltaSpeakPho(Words(1)));
  EXPECT_EQ(r.images.size(), 1u);
}

TEST_F(BeltaEngine, A100KilobyteUtteranceIsWrittenBetweenPumps) {
  ASSERT_TRUE(Start());
  // More input than a pipe holds, and far more audio than its output pipe holds: written whole,
  // mbrola would stop reading while its output is full, and a blocking write never return.
  std::vector<std::string> lines{"_ 100"};
  int ms = 200;
  size_t bytes = 0;
  for (int i = 0; bytes <= 100 * 1024; ++i) {
    lines.push_back(std::string(i % 2 ? "l" : "a") + " 200 0 200 30 210 60 220 90 230");
    bytes += lines.back().size() + 1;
    ms += 200;
  }
  lines.emplace_back("_ 100");
  ASSERT_GT(bytes, 100u * 1024);
  ASSERT_TRUE(BeltaSpeakPho(lines));
  EXPECT_GT(r.waits, 0);
  EXPECT_NEAR(static_cast<double>(AudioBytes()), ms * 32.0, ms * 32.0 * 0.05);
}

TEST(BeltaConfigurationTest, PathsFromTheConfiguration) {
  BeltaFiles f = BeltaDataFiles({}, "/usr/share/tirel/belta");
  EXPECT_EQ(f.rules, "/usr/share/tirel/belta\\portug.nrl");
  EXPECT_EQ(f.abbreviations, "/usr/share/tirel/belta\\portug.abr");
  f = BeltaDataFiles({"br4", "C:\\orvam\\beltatts\\", "voz"}, "/x");
  EXPECT_EQ(f.exceptions, "C:\\orvam\\beltatts\\voz.exc");
  EXPECT_EQ(f.diphones, "C:\\orvam\\beltatts\\voz.dfn");
  EXPECT_EQ(f.prosody, "C:\\orvam\\beltatts\\voz.pro");
  EXPECT_EQ(BeltaDatabasePath("br3", ""), "/usr/share/mbrola/br3/br3");
  EXPECT_EQ(BeltaDatabasePath("br3", "/opt/voz/br3"), "/opt/voz/br3");
}

}  // namespace
}  // namespace tirel::belta
