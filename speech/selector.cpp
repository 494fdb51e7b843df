#include "speech/selector.h"

#include "speech/voices/dispatcher_voice.h"
#include "speech/voices/espeak_voice.h"

namespace tirel {
namespace {

enum class Engine { Belta, Espeak, Dispatcher };

struct SelectorState {
  int kind = 5;
  EngineHost host{};
  std::string error;
};

SelectorState g;

Engine Of(int kind) {
  if (kind == 3) return Engine::Belta;
  if (kind == 4) return Engine::Espeak;
  return Engine::Dispatcher;
}

}  // namespace

void EngineSetHost(const EngineHost& host) { g.host = host; }

bool EngineStart(int voice, int speed, int pitch, const std::string& file, int kind) {
  g.kind = kind;
  g.error.clear();
  bool ok = false;
  switch (Of(kind)) {
    case Engine::Belta:
      g.error = "o motor Belta n\xE3o faz parte desta vers\xE3o";
      break;
    case Engine::Espeak:
      ok = espeak_voice::VoiceStart(voice, speed, pitch, file, g.host);
      if (!ok) g.error = espeak_voice::VoiceLastError();
      break;
    case Engine::Dispatcher:
      ok = dispatcher_voice::VoiceStart(voice, speed, pitch, file, g.host);
      if (!ok) g.error = dispatcher_voice::VoiceLastError();
      break;
  }
  if (ok)
    while (EngineIsSpeaking(true)) g.host.wait(50);
  return ok;
}

void EngineSpeak(const std::string& text) {
  switch (Of(g.kind)) {
    case Engine::Belta:
      break;
    case Engine::Espeak:
      espeak_voice::VoiceSpeak(text);
      break;
    case Engine::Dispatcher:
      dispatcher_voice::VoiceSpeak(text);
      break;
  }
}

bool EngineIsSpeaking(bool onlyPending) {
  if (g.host.pump) g.host.pump();
  switch (Of(g.kind)) {
    case Engine::Belta:
      return false;
    case Engine::Espeak:
      return espeak_voice::VoiceIsSpeaking(onlyPending);
    case Engine::Dispatcher:
      return dispatcher_voice::VoiceIsSpeaking();
  }
  return false;
}

void EngineStop() {
  switch (Of(g.kind)) {
    case Engine::Belta:
      break;
    case Engine::Espeak:
      espeak_voice::VoiceStop();
      break;
    case Engine::Dispatcher:
      dispatcher_voice::VoiceStop();
      break;
  }
}

void EngineClose() {
  switch (Of(g.kind)) {
    case Engine::Belta:
      break;
    case Engine::Espeak:
      espeak_voice::VoiceClose();
      break;
    case Engine::Dispatcher:
      dispatcher_voice::VoiceClose();
      break;
  }
}

int EngineKind() { return g.kind; }

void EnginePump() {
  if (Of(g.kind) == Engine::Espeak) espeak_voice::VoicePump();
}

bool EngineLost() { return Of(g.kind) == Engine::Dispatcher && dispatcher_voice::VoiceLost(); }

const std::string& EngineLastError() { return g.error; }

}  // namespace tirel
