// The speech front: everything written is spoken here, by the built-in synthesiser phrase by
// phrase, with digits, punctuation and symbols from recorded sounds, or by an engine of the
// selector ("TRADUTOR" "SAPI"), which takes whole texts and speaks them while the program goes on.
#include "console/speech.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <random>

#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/magnifier.h"
#include "console/numbers.h"
#include "console/wavplayer.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/notice.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "speech/selector.h"
#include "speech/tradutor/letter_to_sound.h"
#include "speech/tradutor/tradutor.h"

namespace tirel {
namespace {

constexpr int kSoundRate = 11025;
constexpr size_t kShortBeepSamples = 256;
constexpr size_t kBoundaryBeepSamples = 512;
constexpr std::array<uint8_t, 8> kBoundaryPattern = {128, 112, 96, 80, 64, 80, 96, 112};
constexpr size_t kMaxPhrase = 999;
constexpr int kDefaultSpeed = 3;

struct SpeechState {
  bool started = false;
  bool echoTyped = true, speakEverything = true;
  int beepDivisor = 1;
  bool stop = false;
  int speed = kDefaultSpeed;
  int periodPause = 250, commaPause = 150, colonPause = 200;
  std::string lettersDirectory;
  std::string programSoundDirectory;
  std::array<uint8_t, kWavHeaderSize + kShortBeepSamples> shortBeep{};
  bool engineActive = false;
  int engineKind = 5;
  // An engine utterance may still be playing: cues wait for it.
  bool utterancePending = true;
  bool engineSoundTraced = false;  // once per engine utterance
};

SpeechState s;

bool StartsWithYes(const std::string& v) { return !v.empty() && (v[0] == 'S' || v[0] == 's'); }
bool IsNo(const std::string& v) { return v.empty() || v[0] == 'N' || v[0] == 'n'; }

std::string WithBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

void SayNotices(bool mayWrite) {
  for (const auto& notice : platform::TakeUserNotices()) {
    if (notice.onConsole && mayWrite) WriteLineAndSpeak(notice.text);
    else Speak(notice.text);
  }
}

bool KeyInterrupts() { return WavKeyInterrupt() && ConsoleKeyWaiting(); }

// Engine sound through the wave player, at the engine's own pace: the synthesiser's fast and
// cut-speech options are not for it.
bool QueueEngineAudio(const int16_t* samples, size_t count, int rate) {
  if (KeyInterrupts()) return false;
  if (!s.engineSoundTraced) Trace("sound", "engine");
  s.engineSoundTraced = true;
  const bool fast = WavFast(), cut = WavCutSpeech();
  WavSetFast(false);
  WavSetCutSpeech(false);
  int code = WavQueue(reinterpret_cast<const uint8_t*>(samples), count * sizeof(int16_t), rate, 1, 16);
  WavSetFast(fast);
  WavSetCutSpeech(cut);
  return code == 0;
}

// Engines wait on programs and services that live in real time, also under the headless front
// end's program time.
void RealWait(int milliseconds) {
  const int64_t deadline = ClockRealMicros() + int64_t{milliseconds} * 1000;
  for (;;) {
    ConsolePumpMessages();
    const int64_t left = deadline - ClockRealMicros();
    if (left <= 0) return;
    poll(nullptr, 0, static_cast<int>(std::min<int64_t>((left + 999) / 1000, 10)));
  }
}

void PlayBeltaImage(const uint8_t* image, size_t size) {
  if (!s.engineSoundTraced) Trace("sound", "engine");
  s.engineSoundTraced = true;
  WavPlayImage(image, size);
}

belta::SpeedOptions SaveSpeedOptions() {
  belta::SpeedOptions saved{WavFast(), WavCutSpeech()};
  WavSetFast(false);
  WavSetCutSpeech(false);
  return saved;
}

void RestoreSpeedOptions(belta::SpeedOptions saved) {
  WavSetFast(saved.fast);
  WavSetCutSpeech(saved.cutSpeech);
}

// "BELTATTS": the voice's name and the data files' directory and base name; "MBROLA" the voice
// file by the voice's name, where the original read the registry.
void SetUpBelta() {
  belta::BeltaConfiguration c;
  if (std::string v = IniRead("BELTATTS", "MBROLA_DB"); !v.empty()) c.database = v;
  c.directory = IniRead("BELTATTS", "DIR");
  if (std::string v = IniRead("BELTATTS", "BASE"); !v.empty()) c.base = v;
  EngineSetBelta({belta::BeltaDatabasePath(c.database, IniRead("MBROLA", c.database)),
                  belta::BeltaDataFiles(c, FromSystemText(platform::DataDirectory()) + "/belta"),
                  {PlayBeltaImage, WavIsPlaying, WavStop, RealWait, SaveSpeedOptions, RestoreSpeedOptions}});
}

void CloseEngine() {
  if (!s.engineActive) return;
  EngineClose();
  s.engineActive = false;
  Trace("engine", "close " + std::to_string(s.engineKind));
}

// Settings of the TIREL section and the beep samples; once per process.
void ModuleStart() {
  if (s.started) return;
  s.started = true;
  ConsoleAddIdleHook([] { SayNotices(false); });
  EngineSetHost({RealWait, ConsolePumpMessages, ConsoleKeyWaiting, KeyInterrupts,
                 [] { ConsoleFrontend().Beep(); }, QueueEngineAudio, WavHasRoom, WavIsPlaying, WavStop});
  ConsoleAddPumpHook([] {
    if (s.engineActive) EnginePump();
  });
  // Nothing may be left speaking, or holding the speech service, once the program has gone.
  ConsoleAddEndHook([] {
    if (!s.engineActive) return;
    EngineStop();
    CloseEngine();
  });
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
  while (IsSpeaking()) ConsoleWaitOrKey(10);
}

// A setting number, or dflt when it is absent or not a number.
int NumberSetting(const std::string& section, const std::string& key, int dflt) {
  std::string v = IniRead(section, key);
  if (v.empty()) return dflt;
  SettingNumber n = ParseSettingNumber(v);
  return n.ok ? n.value : dflt;
}

// Zoom and banner colours: a bad value falls back as the banner expects.
int BannerColour(const char* key, int dflt) {
  int v = NumberSetting("BAIXAVISAO", key, dflt);
  return v >= 0 && v <= 15 ? v : dflt;
}

// The low-vision banner: its colours, and the banner itself on the top row when zoomed.
void SetUpLowVision() {
  MagnifierColours(BannerColour("CORLETRA", 14), BannerColour("CORFUNDO", 6), BannerColour("CORCURSOR", 3));
  std::string zoom = IniRead("BAIXAVISAO", "AMPLIACAO");
  SettingNumber z = ParseSettingNumber(zoom);
  int factor = zoom.empty() ? 0 : (z.ok && z.value >= 0 && z.value <= 10 ? z.value : 3);
  if (factor == 0) return;
  ConsoleEnsureWindow();
  MagnifierSetup(1, factor);
}

// The speed-dependent settings of section SINTETIZADOR ("PAUSAPONTO3" for speed 3).
void SynthesiserSettings(int speed) {
  const std::string d = std::to_string(speed);
  auto read = [&](const char* name) { return IniRead("SINTETIZADOR", name + d); };
  std::string units = read("DIFONES");
  if (!units.empty()) TradutorUnitSetName() = units.substr(0, 8);
  TradutorSetTiming(NumberSetting("SINTETIZADOR", "CORTEFON" + d, 0), NumberSetting("SINTETIZADOR", "SOBRAFON" + d, 0),
                    NumberSetting("SINTETIZADOR", "INTERPAL" + d, 0));
  WavSetCutSpeech(!IsNo(read("CORTAFALA")));
  WavSetFast(!IsNo(read("RAPIDINHO")));
  s.periodPause = NumberSetting("SINTETIZADOR", "PAUSAPONTO" + d, 250);
  s.commaPause = NumberSetting("SINTETIZADOR", "PAUSAVIRG" + d, 150);
  s.colonPause = NumberSetting("SINTETIZADOR", "PAUSADOISPONTOS" + d, 200);
}

void PlaySynthesised(const uint8_t* image, size_t size) {
  Trace("sound", "synth");
  WavPlayImage(image, size);
}

void WaitPlayerIdle() {
  while (WavIsPlaying()) ConsoleWaitOrKey(10);
}

// A configured directory, or the installed one (share/tirel/som/...) when none is configured.
std::string InstalledOr(const char* key, const char* installed) {
  std::string dir = IniRead("TRADUTOR", key);
  return dir.empty() ? FromSystemText(platform::DataDirectory()) + "\\som\\" + installed : dir;
}

bool IsWordCharacter(unsigned char c) { return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192; }

// A run of digits (with dashes): number words up to six digits, spelled otherwise.
void SpeakDigits(const std::string& run) {
  if (run.find('-') != std::string::npos || run.size() >= 7) {
    SpellText(run);
    return;
  }
  SpeakNumberWords(NumberToWords(std::stoull(run)), false);
}

// The synthesiser takes at most kMaxPhrase characters at a time: a longer stretch without
// punctuation is spoken in pieces cut at a blank (a word longer than that, where it must).
void SynthesiseInPieces(std::string_view phrase) {
  for (size_t at = 0; at < phrase.size() && !s.stop;) {
    size_t end = phrase.size();
    if (end - at > kMaxPhrase) {
      const size_t blank = phrase.rfind(' ', at + kMaxPhrase);
      end = blank != std::string_view::npos && blank > at ? blank + 1 : at + kMaxPhrase;
    }
    SynthesisePhonetic(WordToPhonetic(std::string(phrase.substr(at, end - at))), false);
    at = end;
    if (at < phrase.size() && ConsoleKeyWaiting()) StopSpeech();
  }
}

bool IsLoneCedilla(std::string_view phrase, size_t at) {
  const auto c = static_cast<unsigned char>(phrase[at]);
  return (c == 0xC7 || c == 0xE7) && (at == 0 || phrase[at - 1] == ' ') &&
         (at + 1 == phrase.size() || phrase[at + 1] == ' ');
}

void SpeakPhrase(const std::string& phrase) {
  // The text always ends in a blank, so the word alone arrives as "www ".
  if (std::string word = Trim(phrase); Latin1Upper(word) == "WWW") {
    SpellText(word);
    return;
  }
  // A Ç standing alone is said from its recording: the synthesiser's rules read it as two s's.
  size_t from = 0;
  for (size_t at = 0; at < phrase.size() && !s.stop; ++at) {
    if (!IsLoneCedilla(phrase, at)) continue;
    if (at > from) SynthesiseInPieces(std::string_view(phrase).substr(from, at - from));
    if (!s.stop) SpellText(phrase.substr(at, 1));
    from = at + 1;
  }
  if (from < phrase.size() && !s.stop) SynthesiseInPieces(std::string_view(phrase).substr(from));
}

std::string EngineName(int kind) {
  if (kind == 3) return "o motor Belta";
  if (kind == 4) return "a voz do eSpeak NG";
  return "a voz do speech-dispatcher";
}

// A failed start leaves the synthesiser speaking, and the user is told so once. At the
// program's start the console is not ready yet: the notice waits for it.
void StartEngine(int voice, int rate, int pitch, int kind, bool consoleReady) {
  s.engineActive = EngineStart(voice, rate, pitch, "", kind);
  s.engineKind = kind;
  s.utterancePending = false;
  Trace("engine", (s.engineActive ? "start " : "failed ") + std::to_string(kind) + " " + std::to_string(voice) + " " +
                       std::to_string(rate) + " " + std::to_string(pitch));
  if (s.engineActive) return;
  std::string reason = EngineLastError();
  std::string notice = "N\xE3o foi poss\xEDvel iniciar " + EngineName(kind) + (reason.empty() ? "" : " (" + reason + ")") +
                       ". A fala continua com o sintetizador do Tirel.";
  if (consoleReady)
    WriteLineAndSpeak(notice);
  else
    platform::PostUserNotice({notice, true});
}

// An engine that went away (its service ended) gives the speech back to the synthesiser.
void CheckEngineLost() {
  if (!s.engineActive || !EngineLost()) return;
  Trace("engine", "lost " + std::to_string(s.engineKind));
  CloseEngine();
  WriteLineAndSpeak("A voz do speech-dispatcher deixou de responder. A fala continua com o sintetizador do Tirel.");
}

}  // namespace

bool SpeechInit(int speed, const std::string& programSoundDirectory) {
  ModuleStart();
  SetUpLowVision();
  IniRefreshLegacy();
  if (speed < 1) speed = ParseSettingNumber(IniRead("TRADUTOR", "VELOCIDADE")).value;
  if (speed < 1 || speed > 5) speed = kDefaultSpeed;
  s.speed = speed;
  SynthesiserSettings(speed);
  const TradutorOutput output{PlaySynthesised, WaitPlayerIdle};
  if (int code = TradutorStart(InstalledOr("DIRLETRAS", "letras"), InstalledOr("DIRDIFONES", "difones"), output);
      code != 0) {
    ConsoleStreamWriteLine("Erro de inicializa\xE7\xE3o: " + std::to_string(code));
    ConsoleStreamWriteLine("Banco de dados de voz: " + TradutorUnitSetName());
    TradutorClose();
    ConsoleStreamReadLine();
    ConsoleTerminate(1);
  }
  s.programSoundDirectory = WithBackslash(programSoundDirectory);
  s.lettersDirectory = WithBackslash(InstalledOr("DIRLETRAS", "letras"));
  SynthesiserSettings(speed);
  WavStart();
  SetUpBelta();
  CloseEngine();
  std::string engine = IniRead("TRADUTOR", "SAPI");
  if (!engine.empty() && Latin1UpperChar(engine[0]) != 'N') {
    auto number = [](const char* key) { return ParseSettingNumber(IniRead("SERVFALA", key)).value; };
    int voice = number("VOZ"), rate = number("VELOCIDADE"), pitch = number("TOM"), kind = number("TIPOSAPI");
    if (kind != 4 && rate > 10) rate = 0;
    StartEngine(voice, rate, pitch, kind, false);
  }
  return true;
}

void SpeakUserNotices() {
  ModuleStart();
  SayNotices(true);
}

void SpeechReconfigure(int speed, bool useEngine, int kind, int voice, int rate, int pitch) {
  ModuleStart();
  StopSpeech();
  CloseEngine();
  // A speed the synthesiser has no settings for keeps the one it has.
  if (speed >= 1 && speed <= 5) s.speed = speed;
  SynthesiserSettings(s.speed);
  if (!useEngine) return;
  if (voice == 0) voice = ParseSettingNumber(IniRead("SERVFALA", "VOZ")).value;
  StartEngine(voice, rate, pitch, kind, true);
}

void SpeechShutdown() {
  while (IsSpeaking()) ConsoleWaitOrKey(10);
  StopSpeech();
  CloseEngine();
  TradutorClose();
}

void Speak(const std::string& text) {
  ModuleStart();
  Trace("say", text);
  CheckEngineLost();
  if (s.engineActive) {
    while (IsSpeaking()) ConsoleWaitOrKey(10);
    if (ConsoleKeyWaiting()) return;
    s.engineSoundTraced = false;
    EngineSpeak(text);
    s.utterancePending = true;
    return;
  }
  std::string m = text + " ";
  s.stop = false;
  char previous = ' ';
  int repeats = 0;
  size_t at = 0;
  auto rest = [&] { return std::string_view(m).substr(at); };
  while (!s.stop && at < m.size()) {
    if (ConsoleKeyWaiting()) {
      StopSpeech();
      return;
    }
    while (at < m.size() && m[at] == '0') {
      PlaySoundName("_zero");
      ++at;
    }
    if (at >= m.size()) break;
    if (IsDigit(m[at])) {
      size_t end = at;
      while (end < m.size() && (IsDigit(m[end]) || m[end] == '-')) ++end;
      SpeakDigits(m.substr(at, end - at));
      at = end;
      continue;
    }
    if (IsWordCharacter(static_cast<unsigned char>(m[at]))) {
      size_t end = at;
      while (end < m.size() && IsWordCharacter(static_cast<unsigned char>(m[end]))) ++end;
      SpeakPhrase(m.substr(at, end - at));
      at = end;
      // A hyphenated word goes on without a sound.
      if (at + 1 < m.size() && m[at] == '-' && IsLetter(static_cast<unsigned char>(m[at + 1]))) ++at;
      continue;
    }
    char c = m[at];
    if (c == previous) {
      if (++repeats > 3) {
        ShortBeep();
        c = ' ';
      }
    } else {
      repeats = 0;
      previous = c;
    }
    std::string_view r = rest();
    if (c == '-') {
      char next = r.size() < 3 ? ' ' : r[1];
      if (next == ' ' || next == '-')
        PunctuationPause(r);
      else if (IsDigit(next))
        PlaySoundName("_MENOS");
      else
        SpeakCharacter('-');
    } else if (r.substr(0, 3) == "://") {
      SpellText(std::string(1, c));
    } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';') {
      PunctuationPause(r);
    } else if (c == '\t') {
      PlaySoundName("_FON9");
    } else if (c != ' ' && c != '\r' && c != '\n' && !ConsoleKeyWaiting()) {
      SpeakCharacter(static_cast<uint8_t>(c));
    }
    ++at;
  }
}

void PunctuationPause(std::string_view m) {
  if (m.empty() || ConsoleKeyWaiting()) return;
  while (IsSpeaking()) ConsoleWaitOrKey(10);
  char mark = m[0];
  SpeakCharacter(static_cast<uint8_t>(mark));
  bool spaceAfter = m.size() > 1 && m[1] == ' ';
  if (mark == '(' || mark == ')' || mark == ':' || mark == ';')
    SpeakPause(s.colonPause);
  else if ((mark == ',' || mark == '-') && spaceAfter)
    SpeakPause(s.commaPause);
  else if (mark == '.' && spaceAfter)
    SpeakPause(s.periodPause);
}

bool IsSpeaking() {
  if (ConsoleKeyWaiting()) {
    StopSpeech();
    return false;
  }
  if (s.engineActive) return WavIsPlaying() || EngineIsSpeaking(false);
  return WavIsPlaying();
}

void StopSpeech() {
  WavStop();
  s.stop = true;
  if (s.engineActive && (s.engineKind == 3 || EngineIsSpeaking(false))) EngineStop();
}

void WaitPendingUtterance() {
  if (!s.utterancePending) return;
  while (IsSpeaking()) ConsoleWaitOrKey(10);
  s.utterancePending = false;
}

uint8_t ReadKeyEcho() {
  uint8_t key = ConsoleReadKey();
  StopSpeech();
  SpeakCharacter(key);
  return key;
}

bool EchoTypedCharacters() {
  ModuleStart();
  return s.echoTyped;
}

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
