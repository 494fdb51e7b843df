/*
 * The media player is driven only through MediaCommand strings and MediaPump, with a recording
 * AudioOutput installed by MediaSetOutputFactory in SetUp and removed in TearDown after
 * MediaCloseAll. Every buffer the player writes lands in a shared Heard record. With hold on,
 * buffers finish only as far as finishNow allows, so a test decides how much has been heard when
 * it pauses, stops or changes volume. The source is a mono 8000 Hz ramp WAV whose frame i carries
 * value i, so the first sample heard gives the start position. PumpUntilStopped grants one buffer
 * per pump until the alias stops playing.
 */
#include "platform/media_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "test_env.h"

namespace tirel::platform {
namespace {

// What the player handed to its device, frame by frame (left, right). With hold on, buffers
// finish only when the test says so, as a sound card's would.
struct Heard {
  // Interleaved left, right 16-bit values exactly as written.
  std::vector<int16_t> samples;
  std::deque<size_t> queued;  // bytes of each unfinished buffer
  // When false, every queued buffer finishes at the next TakeFinished.
  bool hold = false;
  // Buffers the test lets finish while holding. TakeFinished spends it, and Reset adds the queued
  // count to it.
  int finishNow = 0;
  int resets = 0;
};

class RecordingOutput : public AudioOutput {
 public:
  explicit RecordingOutput(Heard& h) : h_(h) {}
  // Only 16-bit stereo is accepted. Any other format gets the nonzero answer 32, so the player
  // must hand over stereo even for the mono ramp.
  int Open(const AudioFormat& f) override { return f.bits == 16 && f.channels == 2 ? 0 : 32; }
  void Close() override {}
  void Write(const uint8_t* data, size_t length) override {
    const auto* s = reinterpret_cast<const int16_t*>(data);
    // length is in bytes, so it holds length / 2 16-bit values; an odd trailing byte is dropped.
    h_.samples.insert(h_.samples.end(), s, s + length / 2);
    // Each Write is one buffer waiting to finish.
    h_.queued.push_back(length);
  }
  int TakeFinished() override {
    // Holding, at most finishNow buffers finish, capped at the queue size: finishNow 2 with 4
    // queued returns 2 and leaves 2 queued. Not holding, all of them finish.
    int n = h_.hold ? std::min<int>(h_.finishNow, static_cast<int>(h_.queued.size())) : static_cast<int>(h_.queued.size());
    // Only held mode spends the allowance.
    h_.finishNow -= h_.hold ? n : 0;
    for (int i = 0; i < n; ++i) h_.queued.pop_front();
    return n;
  }
  void Reset() override {
    ++h_.resets;
    // Reset grants an allowance for every queued buffer, so the next TakeFinished drains them all;
    // the queue itself is emptied only there.
    h_.finishNow += h_.hold ? static_cast<int>(h_.queued.size()) : 0;
  }

 private:
  Heard& h_;
};

// 16-bit mono at 8000 Hz whose sample i is i: where playback starts can be read off the sound.
void WriteRampWav(const std::string& path, int frames, int rate = 8000) {
  // Two little-endian bytes per frame; values past 65535 wrap.
  std::string data;
  for (int i = 0; i < frames; ++i) {
    data += static_cast<char>(i & 0xFF);
    data += static_cast<char>((i >> 8) & 0xFF);
  }
  // Writes the n low bytes of v, least significant first.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const auto size = static_cast<uint32_t>(data.size());
  // 44-byte header: the RIFF size is 36 plus the data, a 16-byte fmt chunk with PCM format 1, one
  // channel, the rate, a byte rate of rate * 2, block align 2 and 16 bits, then the data chunk.
  std::string wav = "RIFF" + le(36 + size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                    le(static_cast<uint32_t>(rate), 4) + le(static_cast<uint32_t>(rate * 2), 4) + le(2, 2) +
                    le(16, 2) + "data" + le(size, 4) + data;
  test::TempHome::WriteFile(path, wav);
}

class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each output the factory makes writes into this fixture's heard_.
    MediaSetOutputFactory([this] { return std::make_unique<RecordingOutput>(heard_); });
    ramp_ = home_.dir() + "/ramp.wav";
    // 8000 frames at 8000 Hz is one second, so lengths and positions run from 0 to 1000 ms.
    WriteRampWav(ramp_, 8000);
  }
  void TearDown() override {
    // Everything is closed before the factory is cleared, because the outputs hold a reference to
    // heard_.
    MediaCloseAll();
    MediaSetOutputFactory(nullptr);
  }
  void PumpUntilStopped(const std::string& alias) {
    // At most 1000 pumps, each granting one more buffer in hold mode.
    for (int i = 0; i < 1000 && MediaCommand("status " + alias + " mode") == "playing"; ++i) {
      heard_.finishNow += 1;
      MediaPump();
    }
  }
  // -1 marks that nothing was heard; the ramp's values here are 0 to 7999.
  int16_t FirstLeft() const { return heard_.samples.empty() ? -1 : heard_.samples[0]; }

  test::TempHome home_;
  Heard heard_;
  std::string ramp_;
};

TEST_F(MediaPlayerTest, OpenPlayToTheEndWithExactAnswers) {
  heard_.hold = true;
  // The answer is the device number, "1" for the first one open.
  EXPECT_EQ(MediaCommand("open \"" + ramp_ + "\" alias musica"), "1");
  EXPECT_EQ(MediaCommand("status musica mode"), "stopped");
  // 8000 frames / 8000 Hz = 1000 ms.
  EXPECT_EQ(MediaCommand("status musica length"), "1000");
  EXPECT_EQ(MediaCommand("play musica"), "");
  EXPECT_EQ(MediaCommand("status musica mode"), "playing");
  PumpUntilStopped("musica");
  // The alias is matched regardless of case.
  EXPECT_EQ(MediaCommand("status MUSICA position"), "1000");
  // 8000 mono frames, each written to both channels, give 16000 values.
  ASSERT_EQ(heard_.samples.size(), 16000u);  // every frame once, in stereo
  for (int i = 0; i < 8000; i += 997) {
    EXPECT_EQ(heard_.samples[2 * static_cast<size_t>(i)], i);
    EXPECT_EQ(heard_.samples[2 * static_cast<size_t>(i) + 1], i);
  }
  EXPECT_EQ(MediaCommand("close musica"), "");
  // An alias that is not open answers empty.
  EXPECT_EQ(MediaCommand("status musica mode"), "");  // not open any more
}

TEST_F(MediaPlayerTest, SeekAndPlayFromStartExactlyThere) {
  // A "mpegvideo!" type prefix before the path still opens the file.
  ASSERT_EQ(MediaCommand("open \"mpegvideo!" + ramp_ + "\" alias m"), "1");
  MediaCommand("seek m to 500");
  EXPECT_EQ(MediaCommand("status m position"), "500");
  EXPECT_EQ(MediaCommand("status m mode"), "stopped");
  MediaCommand("play m");
  // 500 ms at 8000 Hz is frame 4000.
  EXPECT_EQ(FirstLeft(), 4000);
  heard_.samples.clear();
  MediaCommand("play m from 250");
  EXPECT_EQ(FirstLeft(), 2000);
  heard_.samples.clear();
  MediaCommand("play m from -40");  // a start before the beginning is the beginning
  EXPECT_EQ(FirstLeft(), 0);
  heard_.samples.clear();
  MediaCommand("play m from 100 to 200");
  PumpUntilStopped("m");
  // Frames 800 to 1600 are 800 frames, times two channels.
  EXPECT_EQ(heard_.samples.size(), 2u * 800);
  EXPECT_EQ(MediaCommand("status m position"), "200");
  MediaCommand("seek m to 99999");
  // A seek past the end lands on the length, 1000.
  EXPECT_EQ(MediaCommand("status m position"), "1000");
}

TEST_F(MediaPlayerTest, PauseKeepsWhatWasHeardAndResumesRightAfterIt) {
  heard_.hold = true;
  ASSERT_EQ(MediaCommand("open \"" + ramp_ + "\" alias m"), "1");
  MediaCommand("play m");
  heard_.finishNow = 2;  // two buffers of 2048 frames heard, the rest still queued
  MediaCommand("pause m");
  EXPECT_EQ(MediaCommand("status m mode"), "paused");
  // Two buffers of 2048 frames are 4096 frames, which is 512 ms at 8000 Hz.
  EXPECT_EQ(MediaCommand("status m position"), "512");
  heard_.samples.clear();
  MediaCommand("play m");
  // Playback resumes at the first frame not yet heard.
  EXPECT_EQ(FirstLeft(), 4096);
  heard_.finishNow = 1;
  MediaCommand("stop m");
  EXPECT_EQ(MediaCommand("status m mode"), "stopped");
  // One more 2048-frame buffer gives 6144 frames, 768 ms.
  EXPECT_EQ(MediaCommand("status m position"), "768");
}

TEST_F(MediaPlayerTest, VolumesPerChannelAndSeveralAliases) {
  ASSERT_EQ(MediaCommand("open \"" + ramp_ + "\" alias a"), "1");
  ASSERT_EQ(MediaCommand("open \"" + ramp_ + "\" alias b"), "2");
  // "A" clashes with "a" because aliases ignore case.
  EXPECT_EQ(MediaCommand("open \"" + ramp_ + "\" alias A"), "");  // the alias is taken
  MediaCommand("setaudio a left volume to 500");
  MediaCommand("setaudio a right volume to 0");
  MediaCommand("play a from 500");
  // The left channel at 500 halves frame 4000 to 2000, and the right channel at 0 silences it.
  EXPECT_EQ(heard_.samples[0], 2000);
  EXPECT_EQ(heard_.samples[1], 0);
  MediaCommand("close a");
  EXPECT_EQ(MediaCommand("status b mode"), "stopped");
  // Closing "a" freed number 1 while "b" keeps 2.
  EXPECT_EQ(MediaCommand("open \"" + ramp_ + "\" alias c"), "1");  // the lowest free number
  EXPECT_EQ(MediaCommand("window c handle 4242"), "");
  MediaCommand("close all");
  EXPECT_EQ(MediaOpenCount(), 0);
}

TEST_F(MediaPlayerTest, AVolumeChangeIsHeardAtOnce) {
  heard_.hold = true;
  ASSERT_EQ(MediaCommand("open \"" + ramp_ + "\" alias m"), "1");
  MediaCommand("play m");
  heard_.finishNow = 1;
  heard_.samples.clear();
  // The change resets the output and writes the unfinished audio again from frame 2048 at half
  // volume, so the first new value is 1024.
  MediaCommand("setaudio m volume to 500");
  ASSERT_GE(heard_.samples.size(), 2u);
  EXPECT_EQ(heard_.samples[0], 2048 / 2);  // what was queued is played again, at half
  EXPECT_EQ(heard_.samples[1], 2048 / 2);
  EXPECT_EQ(MediaCommand("status m mode"), "playing");
}

TEST_F(MediaPlayerTest, PlayingAFileByNameClosesItAtTheEnd) {
  MediaCommand("play \"" + ramp_ + "\"");
  EXPECT_EQ(MediaOpenCount(), 1);
  // Without hold, each pump finishes everything queued; the loop ends when the device has closed
  // itself.
  for (int i = 0; i < 100 && MediaOpenCount() > 0; ++i) MediaPump();
  EXPECT_EQ(MediaOpenCount(), 0);
  EXPECT_EQ(heard_.samples.size(), 16000u);
}

TEST_F(MediaPlayerTest, BadInputAnswersEmptyAndPlaysNothing) {
  const std::string dir = home_.dir();
  // 5000 bytes of one value with no decodable audio.
  test::TempHome::WriteFile(dir + "/noise.mp3", std::string(5000, '\x5A'));
  test::TempHome::WriteFile(dir + "/empty.wav", "");
  test::TempHome::WriteFile(dir + "/header.ogg", "OggS\0\x02garbage");
  // A directory with a .wav name.
  std::filesystem::create_directory(dir + "/folder.wav");
  for (const char* name : {"missing.wav", "noise.mp3", "empty.wav", "header.ogg", "folder.wav"})
    EXPECT_EQ(MediaCommand("open \"" + dir + "/" + name + "\" alias x"), "") << name;
  EXPECT_EQ(MediaCommand("play \"" + dir + "/folder.wav\""), "");
  EXPECT_EQ(MediaCommand("status x mode"), "");
  EXPECT_EQ(MediaCommand("play x"), "");
  EXPECT_EQ(MediaCommand("dance x"), "");
  // An overlong alias answers empty too.
  EXPECT_EQ(MediaCommand("status " + std::string(2000, 'x') + " mode"), "");
  EXPECT_EQ(MediaOpenCount(), 0);
  EXPECT_TRUE(heard_.samples.empty());
}

TEST_F(MediaPlayerTest, TruncatedWavPlaysWhatIsThere) {
  std::string whole = test::TempHome::ReadFile(ramp_);
  // The 44-byte header plus 3000 frames, while the header still claims 8000.
  test::TempHome::WriteFile(ramp_, whole.substr(0, 44 + 2 * 3000));
  ASSERT_EQ(MediaCommand("open \"" + ramp_ + "\" alias t"), "1");
  MediaCommand("play t");
  PumpUntilStopped("t");
  EXPECT_EQ(heard_.samples.size(), 2u * 3000);
  // 3000 frames / 8000 Hz = 375 ms: the length comes from the data present, not from the header.
  EXPECT_EQ(MediaCommand("status t length"), "375");
  EXPECT_EQ(MediaCommand("status t position"), "375");
}

// An MP3 made by the encoder: its length is counted, not estimated, and seeks land on the sample.
TEST_F(MediaPlayerTest, Mp3LengthIsTheDecodedLength) {
  if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
  const std::string wav = home_.dir() + "/long.wav", mp3 = home_.dir() + "/long.mp3";
  // Three seconds at 44100 Hz; the ramp's values wrap past 65535.
  WriteRampWav(wav, 3 * 44100, 44100);
  ASSERT_EQ(std::system(("lame --quiet -b 128 '" + wav + "' '" + mp3 + "'").c_str()), 0);
  test::TempHome::WriteFile(home_.dir() + "/cut.mp3", test::TempHome::ReadFile(mp3).substr(0, 20000));
  ASSERT_EQ(MediaCommand("open \"" + mp3 + "\" alias m"), "1");
  const std::string length = MediaCommand("status m length");
  MediaCommand("play m");
  PumpUntilStopped("m");
  const size_t frames = heard_.samples.size() / 2;
  // The length in ms is the decoded frame count * 1000 / 44100, truncated.
  EXPECT_EQ(length, std::to_string(frames * 1000 / 44100));
  // The decoded count may differ from the source's 132300 frames by up to 2000.
  EXPECT_NEAR(static_cast<double>(frames), 3 * 44100, 2000);
  EXPECT_EQ(MediaCommand("status m position"), length);
  // A cut file plays its beginning and ends.
  ASSERT_EQ(MediaCommand("open \"" + home_.dir() + "/cut.mp3\" alias c"), "2");
  heard_.samples.clear();
  MediaCommand("play c");
  PumpUntilStopped("c");
  EXPECT_GT(heard_.samples.size(), 0u);
  EXPECT_LT(heard_.samples.size(), 2u * 44100);
}

}  // namespace
}  // namespace tirel::platform
