// The speech front. Until the synthesiser is in place, texts given to Speak are recorded in the
// trace and not heard; characters, cues and beeps already play through the wave player.
#include "console/speech.h"

#include <array>
#include <random>

#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/wavplayer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

constexpr int kSoundRate = 11025;
constexpr size_t kShortBeepSamples = 256;
constexpr size_t kBoundaryBeepSamples = 512;
constexpr std::array<uint8_t, 8> kBoundaryPattern = {128, 112, 96, 80, 64, 80, 96, 112};

struct SpeechState {
  bool started = false;
  bool echoTyped = true, speakEverything = true;
  int beepDivisor = 1;
  bool stop = false;
  std::string lettersDirectory;
  std::string programSoundDirectory;
  std::array<uint8_t, kWavHeaderSize + kShortBeepSamples> shortBeep{};
};

SpeechState s;

bool StartsWithYes(const std::string& v) { return !v.empty() && (v[0] == 'S' || v[0] == 's'); }

std::string WithBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

// Settings of the TIREL section and the beep samples; once per process.
void ModuleStart() {
  if (s.started) return;
  s.started = true;
  s.echoTyped = StartsWithYes(IniReadDefault("TIREL", "FALANDO", "Sim"));
  IniRefreshLegacy();
  IniReadDefault("TIREL", "ECOAROPCAO", "Sim");
  s.speakEverything = StartsWithYes(IniReadDefault("TIREL", "FALARTUDO", "Sim"));
  if (StartsWithYes(IniReadDefault("TIREL", "BIPSCLECSCURTOS", "NAO"))) s.beepDivisor = 2;
  std::minstd_rand noise(std::random_device{}());
  const size_t n = kShortBeepSamples / static_cast<size_t>(s.beepDivisor);
  for (size_t i = 0; i < n; ++i)
    s.shortBeep[kWavHeaderSize + i] = static_cast<uint8_t>(i < n / 4 ? 128 + noise() % 60 : 128);
  s.lettersDirectory = WithBackslash(FromSystemText(platform::DataDirectory()) + "\\som\\letras");
}

void PlayImageToEnd(uint8_t* image, size_t samples) {
  WavHeader(image, static_cast<uint32_t>(samples), kSoundRate, 1, 8);
  WavPlayImage(image, kWavHeaderSize + samples);
  while (IsSpeaking()) ConsoleWait(10);
}

}  // namespace

bool SpeechInit(int, const std::string& programSoundDirectory) {
  ModuleStart();
  IniRefreshLegacy();
  s.programSoundDirectory = WithBackslash(programSoundDirectory);
  // Without a configured directory the installed recordings are used.
  if (std::string letters = IniRead("TRADUTOR", "DIRLETRAS"); !letters.empty())
    s.lettersDirectory = WithBackslash(letters);
  return true;
}

void Speak(const std::string& text) {
  ModuleStart();
  Trace("say", text);
}

bool IsSpeaking() {
  if (ConsoleKeyWaiting()) {
    StopSpeech();
    return false;
  }
  return WavIsPlaying();
}

void StopSpeech() {
  WavStop();
  s.stop = true;
}

// No engine speaks asynchronously yet, so no utterance is ever pending.
void WaitPendingUtterance() {}

void WriteAndSpeak(const std::string& text) {
  ConsoleStreamWrite(text);
  Speak(text);
}

void WriteLineAndSpeak(const std::string& text) {
  WriteAndSpeak(text);
  ConsoleStreamWriteLine();
}

void WriteAndSpeakNumber(int value) { WriteAndSpeak(std::to_string(value)); }

const std::string& LettersDirectory() {
  ModuleStart();
  return s.lettersDirectory;
}

bool SpeakEverything() {
  ModuleStart();
  return s.speakEverything;
}

static std::string SoundPath(const std::string& name) {
  return (name.starts_with('_') ? LettersDirectory() : s.programSoundDirectory) + name + ".wav";
}

void PlaySoundName(const std::string& name) {
  WaitPendingUtterance();
  WavPlayFile(SoundPath(name));
}

bool SoundNameExists(const std::string& name) { return platform::FileExists(NativePath(SoundPath(name))); }

void SpeakCharacter(uint8_t byte) {
  WaitPendingUtterance();
  if ((byte >= 1 && byte <= 11) || (byte >= 13 && byte <= 31)) return;
  std::string path = LettersDirectory() + "_" + std::to_string(byte) + ".wav";
  if (!platform::FileExists(NativePath(path))) path = LettersDirectory() + "_unknown.wav";
  WavPlayFile(path);
}

void SpellText(const std::string& text) {
  for (char c : text) {
    if (ConsoleKeyWaiting()) return;
    if (c == '\t')
      PlaySoundName("_FON9");
    else
      SpeakCharacter(static_cast<uint8_t>(c));
  }
}

void SpeakPause(int milliseconds) {
  for (int i = 0; i < milliseconds / 50; ++i)
    if (!ConsoleKeyWaiting()) ConsoleWait(50);
}

void ShortBeep() {
  ModuleStart();
  WaitPendingUtterance();
  bool cut = WavCutSpeech();
  WavSetCutSpeech(false);
  Trace("sound", "beep-short");
  PlayImageToEnd(s.shortBeep.data(), kShortBeepSamples / static_cast<size_t>(s.beepDivisor));
  WavSetCutSpeech(cut);
}

void BoundaryBeep() {
  ModuleStart();
  WaitPendingUtterance();
  while (ConsoleKeyWaiting()) ConsoleReadKey();
  const size_t n = kBoundaryBeepSamples / static_cast<size_t>(s.beepDivisor);
  std::array<uint8_t, kWavHeaderSize + kBoundaryBeepSamples> image{};
  for (size_t i = 0; i < n; ++i) image[kWavHeaderSize + i] = kBoundaryPattern[i % kBoundaryPattern.size()];
  image[kWavHeaderSize + n - 1] = 128;
  Trace("sound", "beep-boundary");
  PlayImageToEnd(image.data(), n);
}

}  // namespace tirel
