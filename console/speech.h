// The speech front: everything written for the user is also spoken through here.
#pragma once
#include <string>

namespace tirel {

// speed 0 = the configured one; programSoundDirectory: where the program's own named sounds live.
bool SpeechInit(int speed, const std::string& programSoundDirectory);
void Speak(const std::string& text);
bool IsSpeaking();
void StopSpeech();
void WriteAndSpeak(const std::string& text);
void WriteLineAndSpeak(const std::string& text);
void WriteAndSpeakNumber(int value);

}  // namespace tirel
