// TELA, COR, FUNDO, TITULO, TRANSFERE, HANDLE and IMAGEM: the console window, its picture and
// the clipboard.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "console/clipboard.h"
#include "console/console.h"
#include "console/picture.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/script_files.h"
#include "interpreter/values.h"
#include "platform/jpeg.h"
#include "platform/text.h"

namespace tirel {
namespace {

// The clipboard takes texts shorter than this and hands out at most this minus one bytes.
constexpr size_t kClipboardLimit = 1000000;

std::optional<int32_t> IntegerValue(const std::string& arguments) {
  std::string rest = arguments, text;
  if (!ParseValue(rest, text)) return std::nullopt;
  return TextToInteger(text);
}

// @X,Y: columns and rows from 1.
bool GoTo(const std::string& position) {
  const size_t comma = position.find(',');
  if (comma == std::string::npos) return false;
  auto x = TextToInteger(Trim(std::string_view(position).substr(1, comma - 1)));
  auto y = TextToInteger(Trim(std::string_view(position).substr(comma + 1)));
  if (!x || !y) return false;
  // Off the grid, the cursor stops at its edge.
  ConsoleGoTo(std::clamp(*x, 1, kConsoleColumns), std::clamp(*y, 1, kConsoleRows));
  return true;
}

struct ScreenAction {
  std::string_view word;
  void (*run)();
};

constexpr ScreenAction kScreenActions[] = {
    {"LIMPA", ConsoleClear}, {"MINIMIZADA", ConsoleHideWindow}, {"NORMAL", ConsoleRestoreWindow}};

bool IsJpegName(const std::string& name) {
  const std::string upper = Latin1Upper(name);
  return upper.ends_with(".JPG") || upper.ends_with(".JPEG");
}

// A JPEG is decoded here and handed over whole; anything else is the bitmap loader's.
bool LoadPicture(const std::string& name) {
  if (IsJpegName(name) && ScriptPathExists(name)) {
    auto bytes = ReadPictureFile(name);
    auto picture = bytes ? platform::DecodeJpeg(*bytes) : std::nullopt;
    if (!picture) return false;
    BitmapUse(std::move(*picture));
    return true;
  }
  return BitmapLoad(name);
}

}  // namespace

bool CommandTela(const std::string& arguments) {
  std::string what = Latin1Upper(arguments);
  if (what.size() == 1 && what[0] >= 'A' && what[0] <= 'Z') what = VariableText(LetterSlot(what[0]));
  for (const auto& action : kScreenActions)
    if (what == action.word) {
      action.run();
      return true;
    }
  return !what.empty() && what[0] == '@' && GoTo(what);
}

bool CommandCor(const std::string& arguments) {
  auto n = IntegerValue(arguments);
  if (!n) return false;
  ConsoleSetTextColour(*n & 0x0F);
  return true;
}

bool CommandFundo(const std::string& arguments) {
  auto n = IntegerValue(arguments);
  if (!n) return false;
  ConsoleSetBackground(*n & 0x0F);
  return true;
}

bool CommandTitulo(const std::string& arguments) {
  if (arguments.empty()) return false;
  std::string rest = arguments, title;
  if (!ParseValue(rest, title)) title.clear();
  ConsoleSetTitle(title);
  return true;
}

bool CommandTransfere(const std::string& arguments) {
  const std::string upper = Latin1Upper(arguments);
  const bool from = upper.starts_with("DE ");
  if (!from && !upper.starts_with("PARA ")) return false;
  std::string rest = arguments.substr(from ? 3 : 5);
  int slot = -1;
  if (!ParseTarget(rest, slot) || !rest.empty()) return false;
  if (!from) {
    VariableText(slot) = ClipboardGet(kClipboardLimit);
    return true;
  }
  const std::string& text = VariableText(slot);
  if (std::min(text.find('\0'), text.size()) >= kClipboardLimit) {
    WriteLineAndSpeak("Texto grande demais para a \xE1rea de transfer\xEAncia");
    return false;
  }
  ClipboardPut(text);
  return true;
}

bool CommandHandle(const std::string& arguments) {
  std::string rest = arguments;
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  VariableText(slot) = std::to_string(ConsoleWindowHandle());
  return true;
}

// IMAGEM ["FILE" [X Y]] [&]: the picture with its top-left corner at pixel X, Y; no file takes
// it away. With "&" a file that cannot be shown is no error. The old picture goes first, so
// after a failure there is none.
bool CommandImagem(const std::string& arguments) {
  if (arguments.empty()) {
    BitmapClear();
    return true;
  }
  std::string rest = arguments, name;
  const bool mayFail = TakeAmpersand(rest);
  if (!ParseValue(rest, name)) return false;
  int32_t x = 0, y = 0;
  if (!rest.empty() && (!ParseNumber(rest, x) || !ParseNumber(rest, y) || !rest.empty())) return false;
  BitmapClear();
  if (!LoadPicture(name)) return mayFail;
  BitmapDraw(x, y);
  return true;
}

}  // namespace tirel
