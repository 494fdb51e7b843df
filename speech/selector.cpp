/*
 * Routes each speech call to the Belta engine, espeak-ng or speech-dispatcher, chosen by the kind
 * given to the latest EngineStart. File-wide state holds that kind, the host callbacks, the Belta
 * setup and the last start error. EngineSetHost and EngineSetBelta must come before a start. Every
 * later call dispatches on the stored kind, even after a failed start.
 */
#include "speech/selector.h"

#include <algorithm>

#include "speech/voices/dispatcher_voice.h"
#include "speech/voices/espeak_voice.h"

namespace tirel {
namespace {

enum class Engine { Belta, Espeak, Dispatcher };

struct SelectorState {
  // 5 selects speech-dispatcher until a start.
  int kind = 5;
  EngineHost host{};
  BeltaSetup belta;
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

void EngineSetBelta(const BeltaSetup& setup) { g.belta = setup; }

// Clamped to -10..10, giving 1/11 to 21/11; pitch 0 gives exactly 1.
double BeltaPitchFactor(int pitch) { return (std::clamp(pitch, -10, 10) + 11) / 11.0; }

// Speed 0 gives 0.8, 10 about 0.133, and -10 about 1.467.
double BeltaDurationFactor(int speed) { return 0.8 - std::clamp(speed, -10, 10) / 15.0; }

bool EngineStart(int voice, int speed, int pitch, const std::string& file, int kind) {
  g.kind = kind;
  g.error.clear();
  bool ok = false;
  switch (Of(kind)) {
    case Engine::Belta: {
      const belta::BeltaFiles& f = g.belta.files;
      belta::BeltaSetOutputFile(file);
      // Without a playImage callback the engine is not started, and the error says it was not
      // prepared.
      ok = g.belta.output.playImage &&
           belta::BeltaStart(g.belta.database, f.rules, f.exceptions, f.diphones, f.prosody, f.abbreviations,
                             g.belta.output);
      // Factors are set even when the start fails.
      belta::BeltaSetFactors(BeltaPitchFactor(pitch), BeltaDurationFactor(speed));
      if (!ok) g.error = g.belta.output.playImage ? belta::BeltaLastError() : "o motor Belta n\xE3o foi preparado";
      break;
    }
    case Engine::Espeak:
      ok = espeak_voice::VoiceStart(voice, speed, pitch, file, g.host);
      if (!ok) g.error = espeak_voice::VoiceLastError();
      break;
    case Engine::Dispatcher:
      ok = dispatcher_voice::VoiceStart(voice, speed, pitch, file, g.host);
      if (!ok) g.error = dispatcher_voice::VoiceLastError();
      break;
  }
  // Polls every 50 ms; each poll pumps the host, and for Belta a waiting key stops the speech.
  if (ok)
    while (EngineIsSpeaking(true)) g.host.wait(50);
  return ok;
}

void EngineSpeak(const std::string& text) {
  switch (Of(g.kind)) {
    case Engine::Belta:
      belta::BeltaSpeak(text);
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
    case Engine::Belta: {
      // The Belta engine has no other way to hear a key: it stops whatever the player's key
      // interrupt option says.
      bool speaking = belta::BeltaIsSpeaking();
      // Any waiting key stops Belta; onlyPending is not used for this engine.
      if (g.host.keyWaiting && g.host.keyWaiting()) {
        EngineStop();
        speaking = false;
      }
      return speaking;
    }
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
      belta::BeltaStop();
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
      while (EngineIsSpeaking(true)) g.host.wait(500);
      EngineStop();
      belta::BeltaClose();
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
