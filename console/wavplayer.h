// The wave player: every recorded and synthesised sound goes out through here, in buffers of at
// most 8192 bytes, at most 16 of them queued at the audio device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace tirel {

constexpr size_t kWavHeaderSize = 44;
constexpr size_t kWavBufferSize = 8192;
constexpr int kWavBuffers = 16;

// Plays a .wav file (path: a file name of the system); waits for its end unless no-wait is on.
// 0 played (or stopped by a key), -1 not played, or the device's error code.
int WavPlayFile(const std::string& path);
// Queues an in-memory image (44-byte header + samples); does not wait. 0, -1 or a device code.
int WavPlayImage(const uint8_t* image, size_t size);
int WavQueue(const uint8_t* samples, size_t length, int rate, int channels, int bits);
// Buffers still queued; a waiting key (with key interrupt on) stops everything first.
bool WavIsPlaying();
void WavStop();
void WavHeader(uint8_t* image, uint32_t dataLength, int rate, int channels, int bits);

// The output takes another buffer without waiting.
bool WavHasRoom();

void WavSetKeyInterrupt(bool on);
bool WavKeyInterrupt();
void WavSetNoWait(bool on);
bool WavNoWait();
void WavSetFast(bool on);
bool WavFast();
void WavSetCutSpeech(bool on);
bool WavCutSpeech();
// -1: the default output; otherwise the number of the device chosen by "SAIDADEAUDIO".
int WavDeviceNumber();

// Chooses and opens the audio output now rather than at the first sound, so that a machine
// without a sound card is told at the program's start.
void WavStart();

// Replaces the audio output (tests, benchmarks); nullptr: the next sound opens the one
// TIREL_AUDIO and the front end choose.
void WavUseOutput(std::unique_ptr<platform::AudioOutput> output);

// Halves voiced speech by dropping every other pitch period; in place, returns the new length.
// 16-bit samples are first turned into 8-bit ones.
size_t CompressSpeech(uint8_t* samples, size_t n, int bits, int rate);

}  // namespace tirel
