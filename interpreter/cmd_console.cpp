// ESCREVE, LÊ, ABRE, FECHA and CHECA: the console and the channels.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/selection_menu.h"
#include "console/speech.h"
#include "interpreter/channels.h"
#include "interpreter/cmd_programs.h"
#include "interpreter/commands.h"
#include "platform/trace.h"
#include "interpreter/interpreter.h"
#include "interpreter/net_channel.h"
#include "interpreter/values.h"
#include "platform/pointer.h"
#include "platform/text.h"

namespace tirel {
namespace {

// Spoken when a channel is malformed, closed, or has no target.
constexpr const char* kProcessingError = "Erro no processamento de arquivo";
// The longest text EditFieldHere may build in EDITA mode.
constexpr int kEditLength = 1024;

// The user may stop speech with a key; the key stays queued for whoever reads next.
void WaitForSpeech() {
  while (IsSpeaking()) ConsoleWait(10);
}

enum class ReadMode { Talking, Edit, Console, Mute, Password };

struct ReadWord {
  std::string_view word;
  ReadMode mode;
};

// Tested in this order on the front of the argument; at most one applies.
constexpr ReadWord kReadWords[] = {{"EDITA", ReadMode::Edit},
                                   {"CONSOLE ", ReadMode::Console},
                                   {"MUDO", ReadMode::Mute},
                                   {"SENHA", ReadMode::Password}};

// "SCA" (Shift, Ctrl, Alt as 0/1) and the key's code, every key in "#" form.
std::string KeyWithModifiers(uint8_t key, uint8_t extended, uint8_t modifiers) {
  std::string text;
  // Shift and Ctrl held with key 65 give "110#65".
  for (uint8_t bit : {platform::kShift, platform::kCtrl, platform::kAlt}) text += (modifiers & bit) ? '1' : '0';
  return text + (key == 0 ? MenuKeyText(0, extended) : "#" + std::to_string(key));
}

bool ReadKeyInto(int slot, bool silent, bool withModifiers) {
  const uint8_t key = silent ? ConsoleReadKey() : ReadKeyEcho();
  const uint8_t modifiers = ConsoleLastKeyModifiers();
  // A key code of 0 is followed by a second, extended code, read here so it is not left queued.
  const uint8_t extended = key == 0 ? ConsoleReadKey() : 0;
  VariableText(slot) = withModifiers ? KeyWithModifiers(key, extended, modifiers) : MenuKeyText(key, extended);
  return true;
}

std::string ReadPassword() {
  const uint8_t saved = ConsoleTextAttribute();
  // Black on black hides the typed characters, and the trace hides them too; the saved attribute
  // holds the foreground in its low four bits and the background in its high four.
  ConsoleSetTextColour(0);
  ConsoleSetBackground(0);
  TraceHideTyping(true);
  std::string line = ConsoleStreamReadLine();
  TraceHideTyping(false);
  ConsoleSetTextColour(saved & 0x0F);
  ConsoleSetBackground(saved >> 4);
  return line;
}

bool ReadLineInto(int slot, ReadMode mode) {
  std::string& target = VariableText(slot);
  switch (mode) {
    case ReadMode::Password:
      target = ReadPassword();
      break;
    case ReadMode::Mute:
      target = ConsoleStreamReadLine();
      break;
    case ReadMode::Edit: {
      ConsoleStreamFlush();
      std::string field = target;
      // The edit starts from the variable's current text at the cursor, with the column clamped to
      // the console width.
      const int x = std::min(ConsoleColumn(), kConsoleColumns), y = ConsoleRow();
      // Esc (27) in the editor empties the variable rather than keeping the edited text.
      target = EditFieldHere(field, x, y, true, kEditLength) == 27 ? std::string() : field;
      break;
    }
    case ReadMode::Talking:
      ConsoleStreamFlush();
      target = ReadLineEdited();
      break;
    case ReadMode::Console:  // answered by CommandLe before any reading
      break;
  }
  return true;
}

// On a network channel a number after the target bounds this read: seconds without a byte
// from the peer (0: none), in place of "LIMITE_RESPOSTA".
bool ReadChannelInto(int slot, int channel, std::string rest) {
  ChannelStream* stream = ChannelAt(channel);
  if (!stream) {
    WriteLineAndSpeak(kProcessingError);
    return false;
  }
  NetChannel* net = NetChannelAt(channel);
  int32_t seconds = 0;
  const bool bounded = net && !rest.empty();
  // The bound must be a whole non-negative number with nothing after it. On a file channel, any
  // text after the target is ignored.
  if (bounded && (!ParseNumber(rest, seconds) || seconds < 0 || !rest.empty())) return false;
  std::string line;
  // The status value gets 0, kEndOfInput or an error number, and the variable gets the line, which
  // is empty at the end.
  SetStatusValue(bounded ? net->ReadLineWithin(line, seconds) : stream->ReadLine(line));
  VariableText(slot) = line;
  return true;
}

// LÊ MOUSE [TELA] x y: the pointer relative to the program's window, or to the screen.
bool ReadPointer(std::string rest) {
  bool screen = false;
  // "TELA" counts only as a whole word, so a target named TELAX stays a target.
  if (Latin1Upper(rest).starts_with("TELA") && (rest.size() == 4 || rest[4] == ' ')) {
    screen = true;
    rest = Trim(std::string_view(rest).substr(4));
  }
  int xSlot = -1, ySlot = -1;
  if (!ParseTarget(rest, xSlot) || !ParseTarget(rest, ySlot) || !rest.empty()) return false;
  const platform::PointerPosition at = platform::ReadPointer();
  VariableText(xSlot) = IntegerToText(screen ? at.screenX : at.windowX);
  VariableText(ySlot) = IntegerToText(screen ? at.screenY : at.windowY);
  return true;
}

}  // namespace

bool CommandEscreve(const std::string& arguments) {
  // Status starts at 0; only a channel write changes it.
  SetStatusValue(0);
  std::string rest = arguments;
  const bool lineEnd = !TakeAmpersand(rest);
  int channel = -1;
  bool mute = false;
  if (!rest.empty() && rest[0] == '#') {
    if (rest.size() < 2 || rest[1] < '0' || rest[1] > '9') {
      WriteLineAndSpeak(kProcessingError);
      return false;
    }
    channel = rest[1] - '0';
    rest.erase(0, 2);
  } else if (Latin1Upper(rest.substr(0, 4)) == "MUDO") {
    mute = true;
    rest.erase(0, 4);
  }
  rest = Trim(rest);
  std::string text;
  const bool empty = rest.empty();
  const bool allValues = JoinValues(rest, text);
  // A bare ESCREVE is an empty line, "&" or not.
  const bool withEnd = lineEnd || empty;
  if (channel < 0) {
    // The console output is written even when JoinValues failed; the false result then skips
    // waiting for speech.
    ConsoleStreamWrite(text);
    if (!mute && !text.empty()) Speak(text);
    if (withEnd) ConsoleStreamWriteLine();
  } else if (ChannelStream* stream = ChannelAt(channel)) {
    SetStatusValue(stream->Write(text, withEnd));
  } else {
    WriteLineAndSpeak(kProcessingError);
  }
  if (!allValues) return false;
  WaitForSpeech();
  return true;
}

// Forms are tested in this order: empty, MOUSE or RATO, TECLA, a bare key wait, a channel, then a
// read word.
bool CommandLe(const std::string& arguments) {
  SetStatusValue(0);
  std::string rest = arguments;
  if (rest.empty()) {
    // A bare LÊ waits for a line and discards it.
    ConsoleStreamReadLine();
    return true;
  }
  std::string upper = Latin1Upper(rest);
  if (upper.starts_with("MOUSE ") || upper.starts_with("RATO "))
    return ReadPointer(Trim(std::string_view(rest).substr(upper[0] == 'M' ? 6 : 5)));

  const size_t tecla = upper.find("TECLA ");
  const bool withModifiers = tecla != std::string::npos;
  if (withModifiers) {
    // "TECLA " may stand anywhere; it is removed and forces key mode by ensuring a trailing "&".
    rest = Trim(rest.erase(tecla, 6));
    if (rest.empty() || rest.back() != '&') rest += '&';
  }
  const bool keyMode = TakeAmpersand(rest);
  if (rest.empty()) {
    // A lone "&" waits for one key, also consuming the second code of an extended key.
    if (ConsoleReadKey() == 0) ConsoleReadKey();
    return true;
  }

  int channel = -1;
  ReadMode mode = ReadMode::Talking;
  if (rest[0] == '#') {
    if (!ParseChannel(rest, channel)) return false;
    // A channel read needs a target after the channel.
    if (rest.empty()) {
      WriteLineAndSpeak(kProcessingError);
      return false;
    }
  } else {
    upper = Latin1Upper(rest);
    for (const auto& w : kReadWords)
      if (upper.starts_with(w.word)) {
        mode = w.mode;
        rest.erase(0, w.word.size());
        break;
      }
  }
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  if (mode == ReadMode::Console) {
    VariableText(slot) = ReadPipedChildOutput();
    return true;
  }
  if (channel >= 0) return ReadChannelInto(slot, channel, rest);
  // MUDO and SENHA read keys without echo.
  if (keyMode) return ReadKeyInto(slot, mode == ReadMode::Mute || mode == ReadMode::Password, withModifiers);
  return ReadLineInto(slot, mode);
}

bool CommandAbre(const std::string& arguments) {
  std::string rest = arguments;
  const bool append = TakeAmpersand(rest);
  int channel = -1;
  std::string name;
  std::unique_ptr<ChannelStream> stream;
  // On a bad channel or value, name may still be empty in the error message.
  if (ParseChannel(rest, channel) && ParseValue(rest, name) && !name.empty()) stream = OpenTextFile(name, append);
  if (!stream) {
    WriteLineAndSpeak("Erro na abertura do arquivo " + name);
    return false;
  }
  // Any file already open on the channel is closed first.
  ChannelAttach(channel, std::move(stream));
  return true;
}

bool CommandFecha(const std::string& arguments) {
  std::string rest = arguments;
  int channel = -1;
  // Closing a channel that is not open succeeds; only a malformed channel or a failed close
  // reports an error.
  if (!ParseChannel(rest, channel) || !ChannelClose(channel)) {
    WriteLineAndSpeak("Erro no fechamento do arquivo");
    return false;
  }
  return true;
}

bool CommandCheca(const std::string& arguments) {
  std::string rest = arguments;
  int slot = -1;
  if (!ParseTarget(rest, slot) || !rest.empty()) return false;
  // The status value as last set, for example by a channel read or write.
  VariableText(slot) = IntegerToText(StatusValue());
  return true;
}

}  // namespace tirel
