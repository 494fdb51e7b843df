// The speech front: everything written for the user is also spoken through here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tirel {

// speed 0 = the configured one; programSoundDirectory: where the program's own named sounds live.
// When the synthesiser cannot start, reports it, waits for Enter and ends the program.
bool SpeechInit(int speed, const std::string& programSoundDirectory);
// Switches producer at run time; without an engine the synthesiser speaks.
void SpeechReconfigure(int speed, bool useEngine, int kind, int voice, int rate, int pitch);
void SpeechShutdown();
void Speak(const std::string& text);
bool IsSpeaking();
void StopSpeech();
void WriteAndSpeak(const std::string& text);
void WriteLineAndSpeak(const std::string& text);
void WriteAndSpeakNumber(int value);
// What the platform has to tell the user (no sound card, a terminal too small): written on the
// console unless the front end shows it itself, and spoken. Called once the console is ready;
// later notices are spoken while a reader waits for a key, never written over its screen.
void SpeakUserNotices();

// Recorded sounds: "_" names live in the letters directory, others in the program's.
void SpeakCharacter(uint8_t byte);
void PlaySoundName(const std::string& name);
bool SoundNameExists(const std::string& name);
void SpellText(const std::string& text);
void ShortBeep();
void BoundaryBeep();
// A silent pause in steps of 50 ms, cut short while a key is waiting.
void SpeakPause(int milliseconds);
void WaitPendingUtterance();
// Echo and pause for the punctuation mark text starts with.
void PunctuationPause(std::string_view text);
// Reads a key, stops speech and speaks the key's character.
uint8_t ReadKeyEcho();
// "FALANDO": the line editor speaks each typed character.
bool EchoTypedCharacters();
// Where letter, cue and number-word recordings live; ends with a backslash.
const std::string& LettersDirectory();
// "FALARTUDO": speak deletions and minute words too.
bool SpeakEverything();

}  // namespace tirel
