#include "console/numbers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "test_env.h"

namespace tirel {
namespace {

TEST(NumberToWords, Table) {
  const struct {
    uint64_t n;
    std::string words;
  } cases[] = {
      {0, "zero"},
      {1, "um"},
      {10, "dez"},
      {16, "dezesseis"},
      {17, "dezessete"},
      {20, "vinte"},
      {21, "vinte e um"},
      {100, "cem"},
      {101, "cento e um"},
      {110, "cento e dez"},
      {115, "cento e quinze"},
      {200, "duzentos"},
      {999, "novecentos e noventa e nove"},
      // One thousand is "mil", not "um mil"; a whole thousand keeps the group name's space.
      {1000, "mil "},
      {1001, "mil e um"},
      {1100, "mil e cem"},
      {1200, "mil e duzentos"},
      {1234, "mil e duzentos e trinta e quatro"},
      {2000, "dois mil "},
      {2024, "dois mil e vinte e quatro"},
      {21000, "vinte e um mil "},
      {100000, "cem mil "},
      {1000000, "um milh\xE3o "},
      {1000001, "um milh\xE3o e um"},
      {1000021, "um milh\xE3o e vinte e um"},
      // "e " goes only before the last non-empty group, and only the leading "um mil" is cut.
      {1001000, "um milh\xE3o e um mil "},
      {1002003, "um milh\xE3o dois mil e tres"},
      {2000000, "dois milh\xF5" "es "},
      // Only a group of exactly one takes the singular, not every group ending in one.
      {11000000, "onze milh\xF5" "es "},
      {21000000, "vinte e um milh\xF5" "es "},
      {101000000, "cento e um milh\xF5" "es "},
      {1000000000, "um bilh\xE3o "},
      {2000000000, "dois bilh\xF5" "es "},
      {31000000000, "trinta e um bilh\xF5" "es "},
      {201000000005, "duzentos e um bilh\xF5" "es e cinco"},
      {21000000000000, "vinte e um trilh\xF5" "es "},
      {1000000000000, "um trilh\xE3o "},
      {5000000000007, "cinco trilh\xF5" "es e sete"},
      {3000000001000, "tres trilh\xF5" "es e um mil "},
      {999999999999999,
       "novecentos e noventa e nove trilh\xF5" "es novecentos e noventa e nove bilh\xF5"
       "es novecentos e noventa e nove milh\xF5" "es novecentos e noventa e nove mil e "
       "novecentos e noventa e nove"},
      // Only the last fifteen digits are spoken.
      {1000000000000021, "vinte e um"},
      {1000000000000000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToWords(c.n), c.words) << c.n;
}

TEST(NumberWordSoundName, CutToEightWithoutTildes) {
  const struct {
    std::string word, name;
  } cases[] = {
      {"um", "_um"},
      {"e", "_e"},
      {"quatrocentos", "_quatroc"},
      {"dezessete", "_dezeset"},
      {"dezesseis", "_dezesse"},
      {"milh\xE3o", "_milhao"},
      {"milh\xF5" "es", "_milhoes"},
      {"trilh\xF5" "es", "_trilhoe"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberWordSoundName(c.word), c.name) << c.word;
}

// Every word name the playback tests use, and the cues of the time and the date.
const char* const kRecordings[] = {
    "_zero",    "_um",      "_uma",    "_dois",    "_duas",   "_tres",    "_quatro", "_nove",
    "_quinze",  "_dezeset", "_vinte",  "_trinta",  "_duzento", "_cento",  "_cem",    "_mil",
    "_e",       "_hora",    "_horas",  "_EHORA",   "_minuto", "_minutos", "_primeir", "_de",
    "_Domingo", "_Segunda", "_Terca",  "_Quarta",  "_Quinta", "_Sexta",   "_Sabado", "_Janeiro",
    "_Feverei", "_Marco",   "_Dezembr",
};

// Keeps every buffer the player writes; buffers finish at once.
class RecordingOutput final : public platform::AudioOutput {
 public:
  RecordingOutput(std::vector<std::string>* buffers, platform::AudioFormat* format)
      : buffers_(buffers), format_(format) {}
  int Open(const platform::AudioFormat& format) override {
    *format_ = format;
    return 0;
  }
  void Close() override {}
  void Write(const uint8_t* data, size_t length) override {
    buffers_->emplace_back(reinterpret_cast<const char*>(data), length);
    ++finished_;
  }
  int TakeFinished() override { return std::exchange(finished_, 0); }
  void Reset() override {}

 private:
  std::vector<std::string>* buffers_;
  platform::AudioFormat* format_;
  int finished_ = 0;
};

class NumberPlaybackTest : public ::testing::Test {
 protected:
  // "FALARTUDO" for this process: a check in a process of its own may ask for another.
  static std::string SpeakEverythingSetting() {
    const char* setting = std::getenv(kSpeakEverythingVariable);
    return setting ? setting : "Sim";
  }
  static constexpr const char* kSpeakEverythingVariable = "NUMBERS_TEST_FALARTUDO";

  void SetUp() override {
    letters_ = home_.dir() + "/letras";
    std::filesystem::create_directories(letters_);
    test::TempHome::WriteFile(home_.UserIni(), "[TRADUTOR]\r\nDIRLETRAS=" + letters_ + "\r\n[TIREL]\r\n" +
                                                   "FALARTUDO=" + SpeakEverythingSetting() + "\r\n");
    for (const char* name : kRecordings) Record(name, 64);
    ASSERT_TRUE(SpeechInit(0, ""));
    trace_ = home_.dir() + "/trace.txt";
    ClearTrace();
    WavUseOutput(std::make_unique<RecordingOutput>(&buffers_, &format_));
  }

  void TearDown() override {
    WavUseOutput(nullptr);
    unsetenv("TIREL_TRACE");
    TraceReopen();
  }

  void ClearTrace() {
    std::filesystem::remove(trace_);
    setenv("TIREL_TRACE", trace_.c_str(), 1);
    TraceReopen();
  }

  // A valid 8-bit mono recording whose samples all have one value (the file is 44 bytes longer).
  void Record(const std::string& name, size_t samples, uint8_t value = 128) {
    std::string file(kWavHeaderSize + samples, static_cast<char>(value));
    WavHeader(reinterpret_cast<uint8_t*>(file.data()), static_cast<uint32_t>(samples), 11025, 1, 8);
    test::TempHome::WriteFile(letters_ + "/" + name + ".wav", file);
  }

  // The names of the sounds traced so far, directory and ".wav" removed.
  std::vector<std::string> Sounds() const {
    std::istringstream in(test::TempHome::ReadFile(trace_));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("sound\t")) continue;
      std::string name = line.substr(line.find_last_of("\\/") + 1);
      if (name.ends_with(".wav")) name.resize(name.size() - 4);
      names.push_back(name);
    }
    return names;
  }

  // The images played, each as runs of equal samples ("7999*10 1*128"). The player cuts an image
  // into full buffers and one shorter last one (the tests choose lengths that make it at least
  // 256 bytes, so it is not padded) and silences the image's last sample.
  std::vector<std::string> Images() const {
    std::vector<std::string> images;
    std::string image;
    for (const std::string& b : buffers_) {
      image += b;
      if (b.size() == kWavBufferSize) continue;
      std::string runs;
      for (size_t i = 0, j; i < image.size(); i = j) {
        for (j = i; j < image.size() && image[j] == image[i]; ++j) {}
        runs += (runs.empty() ? "" : " ") + std::to_string(j - i) + "*" +
                std::to_string(static_cast<uint8_t>(image[i]));
      }
      images.push_back(runs);
      image.clear();
    }
    return images;
  }

  // The settings read once per process (the speak-everything flag) are those of the first test
  // run in it: the check runs in a process of its own, where this test starts again with them.
  template <class Check>
  void InOwnProcess(const std::string& speakEverything, Check check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv(kSpeakEverythingVariable, speakEverything.c_str(), 1);
    EXPECT_EXIT(
        {
          check();
          const bool failed = HasFailure();
          TearDown();
          std::filesystem::remove_all(home_.dir());
          std::exit(failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv(kSpeakEverythingVariable);
  }

  using Names = std::vector<std::string>;
  using Runs = std::vector<std::string>;
  test::TempHome home_;
  std::string letters_;
  std::string trace_;
  std::vector<std::string> buffers_;
  platform::AudioFormat format_;
};

TEST_F(NumberPlaybackTest, WordsAreTracedWithTheirSystemPath) {
  SpeakNumberWords(NumberToWords(1234), false);
  EXPECT_EQ(Sounds(), (Names{"_mil", "_e", "_duzento", "_e", "_trinta", "_e", "_quatro"}));
  // The trace escapes the backslash that ends the letters directory.
  std::string dir;
  for (char c : LettersDirectory()) dir += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_NE(test::TempHome::ReadFile(trace_).find("sound\t" + dir + "_mil.wav\n"), std::string::npos);
}

TEST_F(NumberPlaybackTest, EachWordPlaysItsRecordingAndFeminineChangesTheLast) {
  const struct {
    std::string words;
    bool feminine;
    Names sounds;
  } cases[] = {
      {"vinte e um", true, {"_vinte", "_e", "_uma"}},
      {"vinte e dois", true, {"_vinte", "_e", "_duas"}},
      {"vinte e um", false, {"_vinte", "_e", "_um"}},
      {"um mil ", true, {"_um", "_mil"}},
      {"dois mil ", true, {"_dois", "_mil"}},
      {"zero", true, {"_zero"}},
      {"dezessete", false, {"_dezeset"}},
      {"", true, {}},
  };
  for (const auto& c : cases) {
    ClearTrace();
    SpeakNumberWords(c.words, c.feminine);
    EXPECT_EQ(Sounds(), c.sounds) << '"' << c.words << '"';
  }
}

TEST_F(NumberPlaybackTest, UnreadableOrOversizedWordFilesAreSkipped) {
  std::filesystem::remove(letters_ + "/_e.wav");
  Record("_cem", 65535 - kWavHeaderSize);  // the largest file taken
  Record("_mil", 65536 - kWavHeaderSize);
  SpeakNumberWords("vinte e um cem mil nove", false);
  EXPECT_EQ(Sounds(), (Names{"_vinte", "_um", "_cem", "_nove"}));
}

TEST_F(NumberPlaybackTest, WordsJoinIntoImagesOfAtMost30000Samples) {
  Record("_cem", 8000, 10);
  Record("_mil", 22000, 20);
  Record("_um", 1000, 30);

  SpeakNumberWords("cem mil ", false);  // exactly 30000: one image, file headers left out
  EXPECT_EQ(Images(), (Runs{"8000*10 21999*20 1*128"}));
  EXPECT_EQ(format_, (platform::AudioFormat{11025, 8, 1}));

  buffers_.clear();
  SpeakNumberWords("cem mil um", false);  // the collected part is played before "um" is added
  EXPECT_EQ(Images(), (Runs{"8000*10 21999*20 1*128", "999*30 1*128"}));

  buffers_.clear();
  SpeakNumberWords("cem cem cem cem um", false);
  EXPECT_EQ(Images(), (Runs{"23999*10 1*128", "8000*10 999*30 1*128"}));
}

TEST_F(NumberPlaybackTest, ARecordingLongerThanTheImageIsPlayedInParts) {
  Record("_cem", 8000, 10);
  Record("_mil", 65535 - kWavHeaderSize, 20);  // 65491 samples
  SpeakNumberWords("cem mil", false);
  EXPECT_EQ(Images(), (Runs{"7999*10 1*128", "29999*20 1*128", "29999*20 1*128", "5490*20 1*128"}));
}

// Without "FALARTUDO" the minute words go, and "e hora" joins a time that has minutes.
TEST_F(NumberPlaybackTest, TimeWithAndWithoutSpeakEverything) {
  const struct {
    std::string speakEverything;
    int hour, minute;
    Names sounds;
  } cases[] = {
      {"Sim", 21, 1, {"_vinte", "_e", "_uma", "_horas", "_um", "_minuto"}},
      {"Sim", 1, 0, {"_uma", "_hora"}},
      {"Sim", 0, 30, {"_zero", "_hora", "_trinta", "_minutos"}},
      {"Sim", 2, 15, {"_duas", "_horas", "_quinze", "_minutos"}},
      {"Nao", 2, 0, {"_duas", "_horas"}},
      {"Nao", 2, 15, {"_duas", "_EHORA", "_quinze"}},
      {"Nao", 1, 0, {"_uma", "_hora"}},
      {"Nao", 21, 1, {"_vinte", "_e", "_uma", "_EHORA", "_um"}},
  };
  for (const std::string setting : {"Sim", "Nao"}) {
    InOwnProcess(setting, [&] {
      ASSERT_EQ(SpeakEverything(), setting == "Sim");
      for (const auto& c : cases) {
        if (c.speakEverything != setting) continue;
        ClearTrace();
        SpeakTime(c.hour, c.minute);
        EXPECT_EQ(Sounds(), c.sounds) << setting << " " << c.hour << ":" << c.minute;
      }
    });
  }
}

TEST_F(NumberPlaybackTest, Date) {
  SpeakDate(1, 3, 2024);
  EXPECT_EQ(Sounds(), (Names{"_Sexta", "_primeir", "_de", "_Marco", "_de",  //
                             "_dois", "_mil", "_e", "_vinte", "_e", "_quatro"}));
  ClearTrace();
  SpeakDate(29, 2, 2024);
  EXPECT_EQ(Sounds(), (Names{"_Quinta", "_vinte", "_e", "_nove", "_de", "_Feverei", "_de",  //
                             "_dois", "_mil", "_e", "_vinte", "_e", "_quatro"}));
}

TEST_F(NumberPlaybackTest, WeekdayOfTheDate) {
  // January and February count with the year before; 1900 and 2100 are not leap years.
  const struct {
    int day, month, year;
    std::string weekday;
  } cases[] = {
      {1, 1, 2023, "_Domingo"}, {28, 2, 2100, "_Domingo"}, {27, 12, 1999, "_Segunda"},
      {31, 12, 2024, "_Terca"}, {28, 2, 1900, "_Quarta"},  {1, 3, 1900, "_Quinta"},
      {29, 2, 2024, "_Quinta"}, {1, 3, 2024, "_Sexta"},    {1, 1, 2000, "_Sabado"},
  };
  for (const auto& c : cases) {
    ClearTrace();
    SpeakDate(c.day, c.month, c.year);
    const Names sounds = Sounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front(), c.weekday) << c.day << "/" << c.month << "/" << c.year;
  }
}

}  // namespace
}  // namespace tirel

namespace tirel {
namespace {

// The installed recordings, heard through the capture device: 1234 is "mil e duzentos e trinta
// e quatro", one continuous sound as long as the seven recordings together.
TEST(NumberHeard, TwelveThirtyFourIsCapturedFromTheInstalledWords) {
  test::TempHome home;
  std::string letters = platform::ExecutableDirectory() + "/../share/tirel/som/letras";
  test::TempHome::WriteFile(home.UserIni(), "[TRADUTOR]\r\nDIRLETRAS=" + FromSystemText(letters) + "\r\n");
  SpeechInit(0, "");
  std::string capture = home.dir() + "/heard.wav";
  setenv("TIREL_AUDIO", ("capture:" + capture).c_str(), 1);
  WavUseOutput(nullptr);
  SpeakNumberWords(NumberToWords(1234), false);
  unsetenv("TIREL_AUDIO");
  WavUseOutput(nullptr);

  size_t samples = 0;
  for (const char* word : {"_mil", "_e", "_duzento", "_e", "_trinta", "_e", "_quatro"}) {
    std::string wav = test::TempHome::ReadFile(letters + "/" + word + ".wav");
    ASSERT_GT(wav.size(), 44u) << word;
    samples += wav.size() - 44;
  }
  std::string heard = test::TempHome::ReadFile(capture);
  ASSERT_GT(heard.size(), 44u);
  double expected = static_cast<double>(samples) / 11025, got = static_cast<double>(heard.size() - 44) / 2 / 22050;
  EXPECT_NEAR(got, expected, 0.01);
  EXPECT_GT(got, 1.0);
  EXPECT_LT(got, 4.0);
  int loud = 0;
  for (size_t i = 44; i + 1 < heard.size(); i += 2)
    loud += std::abs(static_cast<int16_t>(static_cast<uint8_t>(heard[i]) | static_cast<uint8_t>(heard[i + 1]) << 8)) > 2000;
  EXPECT_GT(loud, 2000);  // speech, not silence
}

}  // namespace
}  // namespace tirel
