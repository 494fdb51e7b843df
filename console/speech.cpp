// Until the synthesiser is in place, speech is what the trace and the screen show: texts are
// recorded as spoken and nothing plays.
#include "console/speech.h"

#include "console/console.h"
#include "platform/trace.h"

namespace tirel {
namespace {

struct SpeechState {
  std::string programSoundDirectory;
};

SpeechState s;

}  // namespace

bool SpeechInit(int, const std::string& programSoundDirectory) {
  s.programSoundDirectory = programSoundDirectory;
  if (!s.programSoundDirectory.empty() && s.programSoundDirectory.back() != '\\' &&
      s.programSoundDirectory.back() != '/')
    s.programSoundDirectory += '\\';
  return true;
}

void Speak(const std::string& text) { Trace("say", text); }

bool IsSpeaking() { return false; }

void StopSpeech() {}

void WriteAndSpeak(const std::string& text) {
  ConsoleStreamWrite(text);
  Speak(text);
}

void WriteLineAndSpeak(const std::string& text) {
  WriteAndSpeak(text);
  ConsoleStreamWriteLine();
}

void WriteAndSpeakNumber(int value) { WriteAndSpeak(std::to_string(value)); }

}  // namespace tirel
