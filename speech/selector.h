// The engine selector: one interface over the engines the speech front can choose instead of
// the rule-based synthesiser: the Belta engine (kind 3), espeak-ng in this process (kind 4)
// and speech-dispatcher's voices (every other kind).
#pragma once
#include <string>

#include "speech/belta/belta.h"
#include "speech/voices/engine_host.h"

namespace tirel {

// What the engines need of the console; given once, before the first start.
void EngineSetHost(const EngineHost& host);
// The Belta engine's voice file, data files (from "BELTATTS", read by the console) and output.
struct BeltaSetup {
  std::string database;
  belta::BeltaFiles files;
  belta::BeltaOutput output;
};
void EngineSetBelta(const BeltaSetup& setup);
// The Belta engine's factors for a rate and a pitch of "SERVFALA" (-10 to 10; beyond, the
// nearest end: past 12 the duration factor would reach 0 and below -11 the pitch factor).
double BeltaPitchFactor(int pitch);
double BeltaDurationFactor(int speed);
// file: a system file name to write the sound to, empty for the sound card. Returns once the
// started engine is quiet. The kind is kept even when the start fails.
bool EngineStart(int voice, int speed, int pitch, const std::string& file, int kind);
void EngineSpeak(const std::string& text);
// Pumps the console first. onlyPending: only text the engine has not yet turned into sound.
bool EngineIsSpeaking(bool onlyPending);
void EngineStop();
void EngineClose();
// 5 until the first start.
int EngineKind();
// The engine's share of every pump (espeak-ng hands the output more sound there).
void EnginePump();
// The engine went away after it started (speech-dispatcher's service ended).
bool EngineLost();
// Why the last start failed (Windows-1252, Portuguese).
const std::string& EngineLastError();

}  // namespace tirel
