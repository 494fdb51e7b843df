// The other system voice kinds ("TIPOSAPI" 5, 54 and every kind but 3 and 4): the voices of
// speech-dispatcher, the desktop's speech service. libspeechd is opened at run time; the
// service itself must already be running (the desktop session or the screen reader starts
// it): a program never starts a speech service behind the user's back.
#pragma once
#include <string>

#include "speech/voices/engine_host.h"

namespace tirel::dispatcher_voice {

// voice: 1-based among the service's Portuguese voices, Brazilian ones first (all of its voices
// when none is Portuguese); 0 or past the last is the first, at the voice's own rate. Fails, in
// at most kAnswerLimitMs of real time, when the service does not answer or has no voice; an
// output file name fails too: the service only speaks.
bool VoiceStart(int voice, int speed, int pitch, const std::string& file, const EngineHost& host);
// Asynchronous: the service queues the text.
void VoiceSpeak(const std::string& text);
// Until the service reports the end or the cancelling of the last text sent.
bool VoiceIsSpeaking();
void VoiceStop();
void VoiceClose();
// The service went away after the start (its connection closed).
bool VoiceLost();
// What the service itself has reported of the last text sent: its start, and its end or its
// cancelling (VoiceStop does not wait for that report; a measure of silence does).
bool VoiceServiceBegun();
bool VoiceServiceQuiet();
const std::string& VoiceLastError();

constexpr int kAnswerLimitMs = 2000;

}  // namespace tirel::dispatcher_voice
