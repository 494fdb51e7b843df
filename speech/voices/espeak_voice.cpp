#include "speech/voices/espeak_voice.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/text.h"
#include "speech/voices/voice_choice.h"

namespace tirel::espeak_voice {
namespace {

#define TIREL_ESPEAK_FUNCTIONS(X) \
  X(Initialize) X(SetSynthCallback) X(ListVoices) X(SetVoiceByName) X(SetParameter) X(Synth)

struct Api {
#define TIREL_DECLARE(name) decltype(&::espeak_##name) name = nullptr;
  TIREL_ESPEAK_FUNCTIONS(TIREL_DECLARE)
#undef TIREL_DECLARE
};

const Api* Library() {
  static Api api;
  static int state = -1;
  if (state < 0) {
    void* lib = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    bool ok = lib != nullptr;
#define TIREL_RESOLVE(name) \
  ok = ok && (api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "espeak_" #name))) != nullptr;
    TIREL_ESPEAK_FUNCTIONS(TIREL_RESOLVE)
#undef TIREL_RESOLVE
    state = ok ? 1 : 0;
  }
  return state == 1 ? &api : nullptr;
}

// A piece is synthesised whole, so it is kept short: the first sound comes soon and a stop
// wastes little. Sentences go whole unless they are longer.
constexpr size_t kPieceLimit = 400;
constexpr size_t kWavHeader = 44;
constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 36;

struct State {
  const Api* api = nullptr;
  bool ready = false;
  EngineHost host{};
  int rate = 0;
  std::string pending;  // Windows-1252, not yet synthesised from pendingAt on
  size_t pendingAt = 0;
  std::vector<int16_t> pcm;  // the last piece's sound, handed over up to sent
  size_t sent = 0;
  bool feeding = false;
  std::FILE* file = nullptr;
  uint64_t fileData = 0;
  std::string error;
  int initialised = 0;  // espeak-ng's sample rate once started, -1 when it could not start
};

State s;

// espeak-ng 1.51 cannot start again in a process once terminated (its second terminate waits
// for ever on its own thread), so it is started once and kept until the process ends.
int StartLibrary() {
  if (s.initialised == 0) {
    int rate = s.api->Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    s.initialised = rate > 0 ? rate : -1;
  }
  return s.initialised;
}

// In synchronous mode espeak-ng calls this on our own thread, inside espeak_Synth; it only
// collects the samples.
int OnSynth(short* wav, int count, espeak_EVENT*) {
  if (wav && count > 0) s.pcm.insert(s.pcm.end(), wav, wav + count);
  return 0;
}

size_t PieceEnd(const std::string& text, size_t from) {
  const size_t limit = std::min(text.size(), from + kPieceLimit);
  for (size_t i = from; i < limit; ++i) {
    char c = text[i];
    bool last = i + 1 == text.size();
    if (c == '\n' || ((c == '.' || c == '!' || c == '?' || c == ';') && (last || static_cast<unsigned char>(text[i + 1]) <= ' ')))
      return i + 1;
  }
  if (limit == text.size()) return limit;
  size_t space = text.rfind(' ', limit);
  return space != std::string::npos && space > from ? space + 1 : limit;
}

// The next piece of the pending text into pcm.
void SynthesiseNext() {
  size_t end = PieceEnd(s.pending, s.pendingAt);
  std::string utf8 = Cp1252ToUtf8(std::string_view(s.pending).substr(s.pendingAt, end - s.pendingAt));
  s.pendingAt = end;
  if (s.pendingAt >= s.pending.size()) {
    s.pending.clear();
    s.pendingAt = 0;
  }
  s.pcm.clear();
  s.sent = 0;
  if (TrimView(utf8).empty()) return;
  unsigned int id = 0;
  s.api->Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, &id, nullptr);
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header for what the file holds now, so that it is a whole WAV file after every text.
bool WriteHeader() {
  uint8_t h[kWavHeader] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                           1,   0,   1,   0,   0, 0, 0, 0, 0,   0,   0,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a'};
  const uint32_t data = static_cast<uint32_t>(s.fileData);
  Put32(h + 4, data + 36);
  Put32(h + 24, static_cast<uint32_t>(s.rate));
  Put32(h + 28, static_cast<uint32_t>(s.rate) * 2);
  Put32(h + 40, data);
  return std::fseek(s.file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, kWavHeader, s.file) == kWavHeader &&
         std::fseek(s.file, 0, SEEK_END) == 0 && std::fflush(s.file) == 0;
}

void AppendToFile() {
  // A WAV file cannot say it holds more: what would not fit is left out rather than wrapping
  // the sizes into a file that claims to be short.
  uint64_t room = kMaxWavData - s.fileData;
  size_t bytes = static_cast<size_t>(std::min<uint64_t>(s.pcm.size() * 2, room & ~uint64_t{1}));
  if (bytes > 0 && std::fwrite(s.pcm.data(), 1, bytes, s.file) == bytes) s.fileData += bytes;
  s.pcm.clear();
}

void Drop() {
  s.pending.clear();
  s.pendingAt = 0;
  s.pcm.clear();
  s.sent = 0;
}

void Feed() {
  if (!s.ready || s.file || s.feeding) return;
  s.feeding = true;
  for (;;) {
    if (s.sent < s.pcm.size()) {
      // The output would drop it: the rest of the text is not worth synthesising.
      if (s.host.keyInterrupts()) {
        VoiceStop();
        break;
      }
      if (!s.host.audioHasRoom()) break;
      size_t n = std::min(s.pcm.size() - s.sent, kEngineAudioPiece / 2);
      if (!s.host.queueAudio(s.pcm.data() + s.sent, n, s.rate)) {
        VoiceStop();
        break;
      }
      s.sent += n;
    } else if (!s.pending.empty()) {
      SynthesiseNext();
    } else {
      s.pcm.clear();
      s.sent = 0;
      break;
    }
  }
  s.feeding = false;
}

bool Fail(std::string why) {
  s.error = std::move(why);
  return false;
}

}  // namespace

bool VoiceStart(int voice, int speed, int pitch, const std::string& file, const EngineHost& host) {
  if (s.ready) VoiceClose();
  s.error.clear();
  s.host = host;
  s.api = Library();
  if (!s.api) {
    s.error = "a biblioteca do eSpeak NG n\xE3o est\xE1 instalada";
    return false;
  }
  s.rate = StartLibrary();
  if (s.rate <= 0) return Fail("o eSpeak NG n\xE3o encontrou os seus dados");
  s.api->SetSynthCallback(OnSynth);
  std::vector<VoiceEntry> all;
  for (const espeak_VOICE** v = s.api->ListVoices(nullptr); v && *v; ++v)
    if ((*v)->languages && (*v)->identifier) all.push_back({(*v)->identifier, (*v)->languages + 1});
  std::vector<VoiceEntry> voices = VoicesByNumber(all, false);
  const VoiceEntry* chosen = VoiceNumbered(voices, voice == 0 ? 1 : voice);
  if (!chosen) return Fail("o eSpeak NG n\xE3o tem a voz " + std::to_string(voice) + " em portugu\xEAs");
  if (s.api->SetVoiceByName(chosen->name.c_str()) != EE_OK) return Fail("o eSpeak NG recusou a voz " + chosen->name);
  s.api->SetParameter(espeakRATE, EspeakRate(speed), 0);
  s.api->SetParameter(espeakPITCH, EspeakPitch(pitch), 0);
  if (!file.empty()) {
    s.file = std::fopen(NativePath(file).c_str(), "wb");
    s.fileData = 0;
    if (!s.file || !WriteHeader()) {
      if (s.file) std::fclose(s.file);
      s.file = nullptr;
      return Fail("o arquivo de sa\xED" "da n\xE3o pode ser criado");
    }
  }
  s.ready = true;
  return true;
}

void VoiceSpeak(const std::string& text) {
  if (!s.ready) return;
  std::string t = Trim(text);
  if (t.empty()) return;
  // A lone digit is read as a number.
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') t += '.';
  if (s.file) {
    s.pending = std::move(t);
    s.pendingAt = 0;
    while (!s.pending.empty()) {
      SynthesiseNext();
      AppendToFile();
    }
    WriteHeader();
    return;
  }
  if (s.host.keyInterrupts()) return;
  if (!s.pending.empty()) s.pending += ' ';
  s.pending += t;
  Feed();
}

bool VoiceIsSpeaking(bool onlyPending) {
  if (!s.ready || s.file) return false;
  Feed();
  if (!s.pending.empty() || s.sent < s.pcm.size()) return true;
  return !onlyPending && s.host.audioPlaying();
}

void VoiceStop() {
  Drop();
  if (s.ready && !s.file) s.host.audioStop();
}

void VoiceClose() {
  if (!s.ready) return;
  VoiceStop();
  if (s.file) {
    WriteHeader();
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.ready = false;
}

void VoicePump() { Feed(); }

const std::string& VoiceLastError() { return s.error; }

}  // namespace tirel::espeak_voice
