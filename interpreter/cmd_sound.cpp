// TOCA, MCI, BIPA, ALARME, FALA, FALAHORA, SOLETRA, MENSAGEM and MIDI: the scripts' sounds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/numbers.h"
#include "console/speech.h"
#include "console/tone.h"
#include "console/wavplayer.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/directory.h"
#include "platform/frontend.h"
#include "platform/media_player.h"
#include "platform/midi.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

// PlayAndWait checks the player's mode and the keyboard once every 100 ms. ALARME accepts both its
// frequency and its duration only from 0 up to this bound.
constexpr int kPollMs = 100;
constexpr int32_t kMaxAlarm = 20000;

// The player is fed from the pump, in the front end's choice of audio output.
std::string SendMci(const std::string& command) {
  // The first call installs the audio output factory and the pump hook. The audio output is chosen
  // by whether the front end's name is "headless". Every later call goes straight to the player.
  static bool started = false;
  if (!started) {
    started = true;
    const bool headless = std::strcmp(ConsoleFrontend().Name(), "headless") == 0;
    platform::MediaSetOutputFactory([headless] { return platform::CreateAudioOutput(headless, ""); });
    ConsoleAddPumpHook(platform::MediaPump);
  }
  // Every command is traced under "mci" before it is sent. The player's answer is returned as
  // text, and CommandMci stores it in a variable.
  Trace("mci", command);
  return platform::MediaCommand(command);
}

// One value and nothing after it.
std::optional<std::string> OnlyValue(std::string rest) {
  // Takes `rest` by value, so the caller's text is left as it was. It fails when anything remains
  // after the one value.
  std::string value;
  if (!ParseValue(rest, value) || !rest.empty()) return std::nullopt;
  return value;
}

// Consumes one value from `rest`, so successive calls read successive arguments. It gives no
// number when the value is missing or is not an integer.
std::optional<int32_t> IntegerOf(std::string& rest) {
  std::string text;
  if (!ParseValue(rest, text)) return std::nullopt;
  return TextToInteger(text);
}

void WaitForSpeech() {
  while (IsSpeaking()) ConsoleWait(10);
}

// The sound is opened under the fixed alias "myfile". The loop waits first and then asks for the
// mode, so any answer other than "playing", or a pressed key, ends the wait.
void PlayAndWait(const std::string& name) {
  SendMci("open \"" + name + "\" alias myfile");
  SendMci("play myfile");
  while (true) {
    ConsoleWait(kPollMs);
    const std::string mode = SendMci("status myfile mode");
    if (ConsoleKeyWaiting() || mode != "playing") break;
  }
  // The key that cut the sound short is the sound's, not the next reader's.
  while (ConsoleKeyWaiting()) ConsoleReadKey();
  // Stopping and closing release the alias, so the next waited-for TOCA can open it again.
  SendMci("stop myfile");
  SendMci("close myfile");
}

// A recorded message's name is upper-cased; its directories and the file itself may be kept in
// another case: each part of the name is looked up without case when the name is not found.
std::string ExistingName(const std::string& name) {
  // Only when the name as given is missing does it rebuild the name part by part, splitting at
  // each backslash or slash and keeping the separator as written. For example, "SONS\OLA.WAV" with
  // a directory "sons" that holds "Ola.wav" becomes "sons\Ola.wav". A part with no match, an empty
  // part, "." and ".." keep their own spelling, so the result may still not exist.
  if (platform::FileExists(NativePath(name))) return name;
  std::string found;
  for (size_t start = 0; start <= name.size();) {
    size_t end = std::min(name.find_first_of("\\/", start), name.size());
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..")
      for (const auto& entry : platform::ListDirectory(found.empty() ? "." : NativePath(found)))
        if (Latin1EqualNoCase(FromSystemText(entry.name), part)) {
          part = FromSystemText(entry.name);
          break;
        }
    found += part;
    if (end < name.size()) found += name[end];
    start = end + 1;
  }
  return found;
}

// MIDI output: the started flag, and the short messages of each form.
bool g_midiStarted = false;

// Traced as the hexadecimal short message ("3C90": note 60 off on channel 1).
bool MidiSend(uint32_t message) {
  // Twelve characters hold the at most eight hex digits of a 32-bit message plus the terminator.
  char hex[12];
  std::snprintf(hex, sizeof hex, "%X", message);
  Trace("midi", hex);
  return platform::MidiShortMessage(message);
}

// Sends 16 channels times 128 notes, that is 2048 note-ons with velocity 0. The note goes in the
// second byte and the velocity byte stays 0.
void AllNotesOff() {
  for (uint32_t channel = 0; channel < 16; ++channel)
    for (uint32_t note = 0; note < 128; ++note) MidiSend(0x90 + channel + note * 256);
}

// A second INICIA fails without opening again.
bool MidiStart() {
  if (g_midiStarted) return false;
  platform::MidiOpen();
  MidiSend(0xFF);
  MidiSend(0x3F);
  g_midiStarted = true;
  return true;
}

// Clearing the flag lets a later INICIA open the output again.
bool MidiEnd() {
  if (!g_midiStarted) return false;
  platform::MidiClose();
  g_midiStarted = false;
  return true;
}

// Silences every note but leaves the output open. It fails when MIDI has not been started.
bool MidiPanic() {
  if (!g_midiStarted) return false;
  AllNotesOff();
  return true;
}

struct MidiWord {
  std::string_view word;
  bool (*run)();
};
// The whole upper-cased argument must equal one of these words exactly, and the word's function
// decides the command's result.
constexpr MidiWord kMidiWords[] = {{"INICIA", MidiStart}, {"TERMINA", MidiEnd}, {"PANE", MidiPanic}};

// NL, ND, TT: the channel (1-16) and one or two numbers of 0-127, nothing after them.
bool MidiMessage(std::string_view code, std::string rest) {
  // NL reads a note and a velocity, while ND and TT read one number. For example, "NL 1 60 100"
  // sends 0x90 + 0 + 60*256 + 100*65536 = 0x643C90. "ND 1 60" leaves the velocity at 0 and sends
  // 0x3C90.
  const int count = code == "NL" ? 2 : 1;
  auto channel = IntegerOf(rest);
  if (!channel || *channel < 1 || *channel > 16) return false;
  int32_t numbers[2] = {0, 0};
  for (int i = 0; i < count; ++i) {
    auto n = IntegerOf(rest);
    if (!n || *n < 0 || *n > 127) return false;
    numbers[i] = *n;
  }
  // Blanks after the last number are allowed.
  if (!Trim(rest).empty()) return false;
  // Channels 1-16 become 0-15 in the status byte's low four bits.
  const auto ch = static_cast<uint32_t>(*channel - 1);
  const auto first = static_cast<uint32_t>(numbers[0]), second = static_cast<uint32_t>(numbers[1]);
  if (code == "TT") {
    // Program change: 0xC0 plus the channel, with the program in the second byte, so "TT 10 5"
    // sends 0x5C9. A failed send prints a line, but the command still succeeds.
    if (!MidiSend(0xC0 + ch + first * 256)) ConsoleStreamWriteLine("erro em ProgramChange");
  } else {
    MidiSend(0x90 + ch + first * 256 + second * 65536);  // a note-off is a note-on of velocity 0
  }
  return true;
}

}  // namespace

// Closes the MIDI output if it was started and clears the flag. Unlike TERMINA, it never fails,
// and it leaves the media player alone.
void SoundReset() {
  if (g_midiStarted) platform::MidiClose();
  g_midiStarted = false;
}

// With "&", a single play command names the file directly, without an alias, and returns at once.
// Without it, the command waits for the end of the sound or a key.
bool CommandToca(const std::string& arguments) {
  std::string rest = arguments;
  const bool background = TakeAmpersand(rest);
  auto name = OnlyValue(rest);
  if (!name) return false;
  // Quoted, so that a name with blanks plays too.
  if (background) SendMci("play \"" + *name + "\"");
  else PlayAndWait(*name);
  return true;
}

bool CommandMci(const std::string& arguments) {
  std::string rest = arguments, command;
  int slot = -1;
  if (!ParseTarget(rest, slot) || !ParseValue(rest, command) || !rest.empty()) return false;
  VariableText(slot) = SendMci(command);
  return true;
}

// No argument counts as "0". Only the value "1" gives the short beep, and any other value gives
// the boundary beep.
bool CommandBipa(const std::string& arguments) {
  std::string value = "0";
  if (!arguments.empty()) {
    std::string rest = arguments;
    if (!ParseValue(rest, value)) return false;
  }
  if (value == "1") ShortBeep();
  else BoundaryBeep();
  WaitForSpeech();
  return true;
}

bool CommandAlarme(const std::string& arguments) {
  std::string rest = arguments;
  auto frequency = IntegerOf(rest);
  // The duration is read only once a frequency was read.
  auto duration = frequency ? IntegerOf(rest) : std::nullopt;
  if (!frequency || !duration || *frequency < 0 || *frequency > kMaxAlarm || *duration < 0 || *duration > kMaxAlarm)
    return false;
  ToneBeep(*frequency, *duration);
  return true;
}

// "&" on its own, like no argument at all, stops the speech. The joined text is spoken even when
// one of its values failed, and the command then reports that failure.
bool CommandFala(const std::string& arguments) {
  std::string rest = arguments, text;
  const bool background = TakeAmpersand(rest);
  if (rest.empty()) {
    StopSpeech();
    return true;
  }
  const bool allValues = JoinValues(rest, text);
  Speak(text);
  if (!background) WaitForSpeech();
  return allValues;
}

bool CommandFalaHora(const std::string& arguments) {
  auto time = OnlyValue(arguments);
  // The value must be exactly five characters with ':' third: "09:30" gives hour 9 and minute 30.
  if (!time || time->size() != 5 || (*time)[2] != ':') return false;
  auto hour = TextToInteger(time->substr(0, 2)), minute = TextToInteger(time->substr(3, 2));
  if (!hour || !minute) return false;
  SpeakTime(*hour, *minute);
  WaitForSpeech();
  return true;
}

bool CommandSoletra(const std::string& arguments) {
  if (arguments.empty()) return false;
  std::string rest = arguments, text;
  if (!ParseValue(rest, text)) return false;
  SpellText(text);
  // The text is spelled aloud and also written to the console before the wait for the speech to
  // end.
  ConsoleStreamWrite(text);
  WaitForSpeech();
  return true;
}

bool CommandMensagem(const std::string& arguments) {
  std::string rest = arguments, name;
  if (!ParseValue(rest, name)) return false;
  name = Latin1Upper(name);
  // ".WAV" is added only when it appears nowhere in the upper-cased name, so "ola" becomes
  // "OLA.WAV". The command succeeds once the name is read, whether or not the file plays.
  if (name.find(".WAV") == std::string::npos) name += ".WAV";
  WavPlayFile(ExistingName(name));
  return true;
}

bool CommandMidi(const std::string& arguments) {
  const std::string what = Latin1Upper(arguments);
  for (const auto& form : kMidiWords)
    if (what == form.word) return form.run();
  if (what.size() < 2 || !g_midiStarted) return false;
  // The first two letters choose the message, and the numbers are read from the third character
  // on.
  const std::string_view code = std::string_view(what).substr(0, 2);
  if (code != "NL" && code != "ND" && code != "TT") return false;
  return MidiMessage(code, what.substr(2));
}

}  // namespace tirel
