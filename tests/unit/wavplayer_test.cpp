/*
 * Drives the WAV player through FakeOutput, which records every format opened and every buffer
 * written into a Device owned by the fixture and installed with WavUseOutput in SetUp. Each test
 * builds a WAV image with Wav, plays it from memory with WavPlayImage or from a file under the
 * temporary home with WavPlayFile, and checks the pieces that reached the device, their padding
 * and the format chosen. Device.hold keeps buffers unfinished until Reset, so playback can be
 * caught in progress, and keyAfterWrites types a key from inside Write. TearDown turns every
 * switch back off, so no test inherits another's settings.
 */
#include "console/wavplayer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/audio.h"
#include "test_env.h"

namespace tirel {
namespace {

using platform::AudioFormat;

// Records what reaches the device. Buffers finish at once unless held.
struct Device {
  // Every format passed to Open, in call order; tests read back() for the latest one.
  std::vector<AudioFormat> opened;
  // A copy of each buffer handed to Write, so sizes and sample values can be checked after
  // playback ends.
  std::vector<std::vector<uint8_t>> writes;
  // held counts buffers written while hold is set; they stay unfinished until Reset moves them
  // into pending. pending counts finished buffers that TakeFinished has not reported yet.
  int resets = 0, held = 0, pending = 0;
  bool hold = false;
  size_t keyAfterWrites = 0;  // > 0: a key is typed when that many buffers were written
};

// Plays nothing: it only updates the shared Device, which must outlive it, hence
// WavUseOutput(nullptr) in TearDown before dev_ goes away.
class FakeOutput : public platform::AudioOutput {
 public:
  explicit FakeOutput(Device& d) : d_(d) {}
  int Open(const AudioFormat& f) override {
    d_.opened.push_back(f);
    return 0;
  }
  void Close() override {}
  void Write(const uint8_t* data, size_t n) override {
    d_.writes.emplace_back(data, data + n);
    (d_.hold ? d_.held : d_.pending)++;
    // The key is typed during the write of the chosen buffer, so the player finds it queued before
    // it reads the next piece.
    if (d_.keyAfterWrites && d_.writes.size() == d_.keyAfterWrites) CharacterTranslate('x', 0);
  }
  // Reports the finished buffers and zeroes the count, so each finished buffer is reported exactly
  // once.
  int TakeFinished() override {
    int n = d_.pending;
    d_.pending = 0;
    return n;
  }
  // Counts the call and releases every held buffer as finished, so a player that stops and resets
  // does not wait on them.
  void Reset() override {
    ++d_.resets;
    d_.pending += d_.held;
    d_.held = 0;
  }

 private:
  Device& d_;
};

// The vector starts filled with fill and WavHeader overwrites the first kWavHeaderSize bytes,
// leaving the data bytes all equal to fill; Wav(100) gives kWavHeaderSize + 100 bytes.
std::vector<uint8_t> Wav(size_t dataBytes, int rate = 11025, int channels = 1, int bits = 8, uint8_t fill = 100) {
  std::vector<uint8_t> w(kWavHeaderSize + dataBytes, fill);
  WavHeader(w.data(), static_cast<uint32_t>(dataBytes), rate, channels, bits);
  return w;
}

class WavPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleEnsureWindow();
    // Starts with an empty key queue, because a key already waiting stops a sound before it plays.
    KeyQueueClear();
    WavUseOutput(std::make_unique<FakeOutput>(dev_));
  }
  void TearDown() override {
    WavSetFast(false);
    WavSetCutSpeech(false);
    WavSetNoWait(false);
    KeyQueueClear();
    WavUseOutput(nullptr);
  }
  // Writes the bytes under the temporary home and returns the path; reusing a name overwrites the
  // earlier file.
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = home_.dir() + "/" + name;
    test::TempHome::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // Byte count of each write, in order, for comparing against expected piece lists.
  std::vector<size_t> Sizes() const {
    std::vector<size_t> s;
    for (const auto& w : dev_.writes) s.push_back(w.size());
    return s;
  }
  test::TempHome home_;
  Device dev_;
};

TEST_F(WavPlayerTest, ShortSoundIsPaddedWithSilenceAndItsLastSampleSilenced) {
  auto image = Wav(100, 11025, 1, 8, 90);
  ASSERT_EQ(WavPlayImage(image.data(), image.size()), 0);
  ASSERT_EQ(dev_.writes.size(), 1u);
  const auto& w = dev_.writes[0];
  // 100 data bytes are rounded up to the 256-byte minimum buffer: bytes 0 to 98 are the sound,
  // byte 99 is forced to silence and 100 to 255 are padding.
  ASSERT_EQ(w.size(), 256u);
  EXPECT_EQ(w[98], 90);
  // 128 is 8-bit silence, the midpoint of the unsigned range.
  EXPECT_EQ(w[99], 128);
  for (size_t i = 100; i < 256; ++i) ASSERT_EQ(w[i], 128) << i;
  // 16-bit sound pads with its own silence, not with stale bytes.
  image = Wav(100, 11025, 1, 16, 7);
  ASSERT_EQ(WavPlayImage(image.data(), image.size()), 0);
  // Byte 99 keeps its data value here, while byte 100 onward is padded with 0, the 16-bit silence.
  EXPECT_EQ(dev_.writes[1][99], 7);
  EXPECT_EQ(dev_.writes[1][100], 0);
}

// Pieces are 8192 bytes unless what would remain is under 256; then the piece is 256 shorter.
// 8300: 8192 leaves 108, so 7936 and 364. 8447: 8192 leaves 255, so 7936 and 511. 8448: 8192
// leaves exactly 256, so it stays 8192 and 256.
TEST_F(WavPlayerTest, FileIsReadInPiecesNeverShorterThan256Bytes) {
  struct Case {
    size_t data;
    std::vector<size_t> pieces;
  } cases[] = {
      {8300, {7936, 364}},
      {8447, {7936, 511}},
      {8448, {8192, 256}},
      {20000, {8192, 8192, 3616}},
      {8192, {8192}},
  };
  for (const auto& c : cases) {
    dev_.writes.clear();
    EXPECT_EQ(WavPlayFile(File("p.wav", Wav(c.data))), 0);
    EXPECT_EQ(Sizes(), c.pieces) << c.data;
  }
  // Only the last byte of a piece shorter than a whole buffer is silenced.
  EXPECT_EQ(dev_.writes.back()[8191], 100);
}

// The image uses lowercase "riff", uppercase "FMT " and mixed-case "DaTa", and puts a three-byte
// LIST chunk between fmt and data with no pad byte after it.
TEST_F(WavPlayerTest, ChunksBeforeTheDataAreSkippedAndNamesIgnoreCase) {
  std::vector<uint8_t> w = {'r', 'i', 'f', 'f', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'F', 'M', 'T', ' ', 16, 0, 0, 0,
                            1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0,
                            'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 'D', 'a', 'T', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(WavPlayFile(File("c.wav", w)), 0);
  ASSERT_EQ(dev_.writes.size(), 1u);
  // The first played byte is 1, the first data byte, so the three LIST bytes were skipped exactly
  // and not played.
  EXPECT_EQ(dev_.writes[0][0], 1);
  EXPECT_EQ(dev_.opened.back(), (AudioFormat{11025, 8, 1}));
}

TEST_F(WavPlayerTest, FastPlaysHalfAgainAsFast) {
  WavSetFast(true);
  EXPECT_EQ(WavPlayFile(File("f.wav", Wav(1000))), 0);
  // 11025 times 1.5 is 16537.5, which becomes 16538.
  EXPECT_EQ(dev_.opened.back().rate, 16538);
}

TEST_F(WavPlayerTest, CutSpeechPlaysSixteenBitMonoAsEightBitAndPrefersTheTwin) {
  WavSetCutSpeech(true);
  // 1000 bytes of 16-bit mono are 500 samples, which become 500 bytes of 8-bit.
  EXPECT_EQ(WavPlayFile(File("s.wav", Wav(1000, 11025, 1, 16))), 0);
  EXPECT_EQ(dev_.opened.back(), (AudioFormat{11025, 8, 1}));
  EXPECT_EQ(Sizes(), std::vector<size_t>{500});  // under 1000 samples: converted, not shortened

  // A twin in "rapido" is played instead, as it is and uncompressed.
  std::filesystem::create_directories(home_.dir() + "/rapido");
  File("rapido/s.wav", Wav(3000, 22050, 1, 16));
  dev_.writes.clear();
  // The path is given with a backslash before the name, and the twin is still found in the
  // "rapido" directory beside it.
  EXPECT_EQ(WavPlayFile(home_.dir() + "\\s.wav"), 0);
  EXPECT_EQ(dev_.opened.back(), (AudioFormat{22050, 16, 1}));
  // The 3000 bytes of the twin are written whole, with no conversion to 8 bits and no compression.
  EXPECT_EQ(Sizes(), std::vector<size_t>{3000});
  // Playing the twin leaves the cut-speech switch on.
  EXPECT_TRUE(WavCutSpeech());
}

TEST_F(WavPlayerTest, KeyStopsPlaybackAndStaysForTheReader) {
  dev_.hold = true;
  dev_.keyAfterWrites = 3;
  // With hold set no buffer ever finishes, so the player is still filling the device when the key
  // arrives on the third write.
  EXPECT_EQ(WavPlayFile(File("long.wav", Wav(20 * 8192))), 0);
  EXPECT_EQ(dev_.writes.size(), 3u);  // the key is seen before the next piece
  // Stopping resets the device, which releases the held buffers.
  EXPECT_GE(dev_.resets, 1);
  EXPECT_FALSE(WavIsPlaying());
  // The key that stopped playback is left in the queue rather than consumed.
  EXPECT_EQ(KeyQueueCount(), 1u);

  // A key already waiting: nothing plays at all.
  dev_.writes.clear();
  dev_.keyAfterWrites = 0;
  // The key from the first half is still queued, so this call returns 0 without writing a single
  // buffer.
  EXPECT_EQ(WavPlayFile(File("long.wav", Wav(8192))), 0);
  EXPECT_TRUE(dev_.writes.empty());
}

TEST_F(WavPlayerTest, NoWaitReturnsWhileTheSoundPlays) {
  dev_.hold = true;
  WavSetNoWait(true);
  // Three full pieces are written and the call returns without waiting for them, since all stay
  // held.
  EXPECT_EQ(WavPlayFile(File("n.wav", Wav(3 * 8192))), 0);
  EXPECT_EQ(dev_.writes.size(), 3u);
  EXPECT_TRUE(WavIsPlaying());
  WavStop();
  EXPECT_FALSE(WavIsPlaying());
}

TEST_F(WavPlayerTest, SixteenBuffersAtMostAreQueued) {
  dev_.hold = true;
  WavSetNoWait(true);
  // With every buffer held, the player waits 2 seconds for room and then drops pieces.
  EXPECT_EQ(WavPlayFile(File("q.wav", Wav(18 * 8192))), 0);
  // Eighteen pieces are offered but only kWavBuffers reach the device; the rest are dropped after
  // the wait, so this test takes about two seconds.
  EXPECT_EQ(dev_.writes.size(), static_cast<size_t>(kWavBuffers));
  WavStop();
}

TEST_F(WavPlayerTest, BadFilesPlayNothing) {
  auto good = Wav(500);
  // Returns a copy of the good 500-byte image with the given bytes laid over it at the offset; the
  // offsets used are the fmt length at 16, channels at 22, bits at 34, the chunk after fmt at 36
  // and the data length at 40.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    auto w = good;
    std::copy(bytes.begin(), bytes.end(), w.begin() + static_cast<long>(at));
    return w;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool plays;
  } cases[] = {
      {"empty", {}, false},
      {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), false},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30), false},
      {"no fmt first", with(12, {'d', 'a', 't', 'a'}), false},
      {"huge fmt length", with(16, {0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"short fmt", with(16, {4, 0, 0, 0}), false},
      {"0 channels", with(22, {0, 0}), false},
      {"12 bits", with(34, {12, 0}), false},
      {"huge chunk before data", with(36, {'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF}), false},
      {"data longer than the file", with(40, {0, 0, 1, 0}), true},
  };
  for (const auto& c : cases) {
    dev_.writes.clear();
    // Every bad file is reported as -1, including the last case, whose data length runs past the
    // end of the file yet still gets what there is played.
    EXPECT_EQ(WavPlayFile(File("bad.wav", c.bytes)), -1) << c.what;
    EXPECT_EQ(!dev_.writes.empty(), c.plays) << c.what;
    // From memory the last case plays and returns 0, while every other case returns -1.
    EXPECT_EQ(WavPlayImage(c.bytes.data(), c.bytes.size()), c.plays ? 0 : -1) << c.what;
  }
  EXPECT_EQ(WavPlayFile(home_.dir() + "/missing.wav"), -1);
}

TEST(CompressSpeech, DropsEveryOtherPitchPeriod) {
  // A voiced sound: a peak every 100 samples.
  std::vector<uint8_t> s(6000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(128 + (i % 100 == 0 ? 100 : (i % 100) % 7));
  // Peaks every 100 samples at 11025 Hz; about half of the 6000 samples survive, which the bounds
  // 2400 and 3600 allow for.
  size_t n = CompressSpeech(s.data(), s.size(), 8, 11025);
  EXPECT_GT(n, 2400u);
  EXPECT_LT(n, 3600u);
  EXPECT_EQ(s[200], 228);  // output starts at the first peak after 200

  std::vector<uint8_t> small(999, 50);
  // 999 samples at 11025 Hz are below the point where compression starts, so all are kept.
  EXPECT_EQ(CompressSpeech(small.data(), small.size(), 8, 11025), 999u);
  // At other rates the windows are four times wider; a short piece stays whole.
  std::vector<uint8_t> mid(1200, 50);
  EXPECT_EQ(CompressSpeech(mid.data(), mid.size(), 8, 22050), 1200u);
  // 16-bit samples become their high byte, sign flipped.
  std::vector<uint8_t> wide = {0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F};
  // Three 16-bit samples become three bytes: 0x1234 gives high byte 0x12 with the top bit flipped,
  // 0x92; 0x8000 gives 0x00; 0x7FFF gives 0xFF.
  EXPECT_EQ(CompressSpeech(wide.data(), wide.size(), 16, 11025), 3u);
  EXPECT_EQ(wide[0], 0x92);
  EXPECT_EQ(wide[1], 0x00);
  EXPECT_EQ(wide[2], 0xFF);
}

TEST(AudioOutput, CaptureWritesOneWholeWavFile) {
  test::TempHome home;
  ConsoleEnsureWindow();
  std::string path = home.dir() + "/capture.wav";
  setenv("TIREL_AUDIO", ("capture:" + path).c_str(), 1);
  // With no output passed, the player builds its own from TIREL_AUDIO, here one that writes
  // everything played into a single WAV file.
  WavUseOutput(nullptr);
  auto one = Wav(11025, 11025, 1, 8, 200);   // one second
  // 8000 bytes of 16-bit at 16000 Hz are 4000 samples, a quarter second, so the capture should
  // hold 1.25 seconds in all.
  auto half = Wav(8000, 16000, 1, 16, 0);    // a quarter second
  EXPECT_EQ(WavPlayImage(one.data(), one.size()), 0);
  EXPECT_EQ(WavPlayImage(half.data(), half.size()), 0);
  while (WavIsPlaying()) ConsoleWait(10);
  unsetenv("TIREL_AUDIO");
  WavUseOutput(nullptr);
  std::string wav = test::TempHome::ReadFile(path);
  ASSERT_GE(wav.size(), 44u);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8 |
                                 static_cast<uint8_t>(wav[at + 2]) << 16 | static_cast<uint8_t>(wav[at + 3]) << 24);
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Offset 40 holds the data length, which must equal the bytes after the 44-byte header; offset 4
  // holds the RIFF size, the file size less 8.
  EXPECT_EQ(u32(40), wav.size() - 44);
  EXPECT_EQ(u32(4), wav.size() - 8);
  // Both sounds, at 11025 and 16000 Hz, are stored in the capture at one rate of 22050 Hz.
  EXPECT_EQ(u32(24), 22050u);
  // Two bytes per 16-bit sample, divided by the rate, gives the duration in seconds.
  double seconds = static_cast<double>(wav.size() - 44) / 2 / 22050;
  // 8-bit 200 is 72 steps above the midpoint 128; scaled by 256 that is 18432, above the 10000
  // checked next.
  EXPECT_NEAR(seconds, 1.25, 0.01);
  // 8-bit 200 is a positive level in 16 bits.
  EXPECT_GT(static_cast<int16_t>(static_cast<uint8_t>(wav[1000]) | static_cast<uint8_t>(wav[1001]) << 8), 10000);
}

TEST(AudioOutput, NoSoundCardFallsBackToSilenceWithOneNotice) {
  setenv("TIREL_AUDIO", "sdl", 1);
  // A driver name that cannot exist makes opening the SDL output fail, so the fallback path is
  // taken.
  setenv("SDL_AUDIODRIVER", "nao-existe", 1);
  testing::internal::CaptureStderr();
  auto out = platform::CreateAudioOutput(false, "");
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("TIREL_AUDIO");
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(out);
  // The failure is reported once on stderr.
  EXPECT_NE(err.find("sem sa\xC3\xAD" "da de som"), std::string::npos) << err;
  EXPECT_EQ(out->Open({11025, 8, 1}), 0);
  uint8_t buf[256] = {};
  out->Write(buf, sizeof buf);
  // The silent fallback accepts Open and reports the single written buffer as finished at once.
  EXPECT_EQ(out->TakeFinished(), 1);
}

}  // namespace
}  // namespace tirel

#include "console/speech.h"

namespace tirel {
namespace {

TEST_F(WavPlayerTest, BeepsAreBuiltAsDesigned) {
  ShortBeep();
  ASSERT_EQ(dev_.writes.size(), 1u);
  const auto& noise = dev_.writes[0];
  // The short beep is one minimum 256-byte buffer: 64 bytes of noise above the midpoint, then
  // silence.
  ASSERT_EQ(noise.size(), 256u);
  for (size_t i = 0; i < 64; ++i) EXPECT_TRUE(noise[i] >= 128 && noise[i] < 188) << i;
  for (size_t i = 64; i < 256; ++i) ASSERT_EQ(noise[i], 128) << i;

  // The boundary beep throws away keys typed before it.
  CharacterTranslate('a', 0);
  // One typed character and one key press are queued, and BoundaryBeep must discard both.
  KeyDownTranslate(platform::Key::Up, 0);
  BoundaryBeep();
  EXPECT_EQ(KeyQueueCount(), 0u);
  ASSERT_EQ(dev_.writes.size(), 2u);
  const auto& tone = dev_.writes[1];
  ASSERT_EQ(tone.size(), 512u);
  const uint8_t pattern[] = {128, 112, 96, 80, 64, 80, 96, 112};
  // The tone repeats an eight-byte falling and rising pattern around 128 for 511 bytes; byte 511
  // is the silenced last sample.
  for (size_t i = 0; i < 511; ++i) ASSERT_EQ(tone[i], pattern[i % 8]) << i;
  EXPECT_EQ(tone[511], 128);
}

}  // namespace
}  // namespace tirel
