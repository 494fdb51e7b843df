/*
 * Edits one line of text in place on the console grid, with speech, sounds and the magnifier
 * following each key. EditField clamps the position and runs an Editor. The Editor copies the
 * field into a buffer padded with spaces to the maximum length, then loops: it scrolls the visible
 * window to the caret, draws, reads a key, and hands the key to Extended (after a 0 byte) or to
 * Ordinary until one of them ends editing. Buffer positions are 1-based, and the caret may stand
 * one cell past the last one. On return, the text without trailing spaces goes back into the
 * caller's string, and the key that ended editing is the result.
 */
#include "console/line_editor.h"


#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "console/clipboard.h"
#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/magnifier.h"
#include "console/numbers.h"
#include "console/screen_review.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/input_event.h"
#include "platform/text.h"
#include "system/open.h"

namespace tirel {

namespace {

constexpr int kLongestField = 2048;
constexpr int kSelectionBackground = 8;

// F4's choice lasts for the process; the setting only gives the starting value.
std::optional<bool> g_echo;

// The setting is read on first use only. From then on F4 flips g_echo for the rest of the process.
bool Echo() {
  if (!g_echo) g_echo = EchoTypedCharacters();
  return *g_echo;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Bytes 128 and above count as letters, so Latin-1 letters stay inside a word for the word moves.
bool IsWordLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }

bool IsConsonant(uint8_t c) {
  c = static_cast<uint8_t>(Latin1UpperChar(static_cast<char>(c)));
  return c != 0 && std::string_view("BCDFGHJKLMNPQRSTVXZ").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsOpenMark(char c) { return std::string_view("\" (*-.<=>[_{").find(c) != std::string_view::npos; }

// Control bytes would move the cursor or scroll the grid; the field shows them as blanks.
std::string Shown(std::string text) {
  for (char& c : text)
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  return text;
}

// Each 50 ms wait ends at once when a key arrives.
void WaitWhileSpeaking() {
  while (IsSpeaking()) ConsoleWaitOrKey(50);
}

// Power state from the kernel's power-supply class.
void SpeakBattery() {
  namespace fs = std::filesystem;
  auto readLine = [](const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
  };
  // The first Battery entry that is present and has an all-digit capacity is spoken as a
  // percentage; if an entry fails those checks, a later one is tried. A missing directory only
  // sets ec, so the loop does nothing and the no-battery sound plays. A Mains entry that reports
  // "0" for online adds the second sound.
  std::optional<int> capacity;
  bool offLine = false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/power_supply", ec)) {
    const std::string type = readLine(entry.path() / "type");
    if (type == "Battery" && !capacity) {
      if (readLine(entry.path() / "present") == "0") continue;
      const std::string c = readLine(entry.path() / "capacity");
      if (!c.empty() && std::all_of(c.begin(), c.end(), ::isdigit)) capacity = std::stoi(c);
    } else if (type == "Mains") {
      if (readLine(entry.path() / "online") == "0") offLine = true;
    }
  }
  if (!capacity)
    PlaySoundName("_SEMBAT");
  else
    Speak(std::to_string(*capacity) + "%");
  if (offLine) PlaySoundName("_SEMENER");
}

std::string CurrentDirectory() {
  std::error_code ec;
  // On error current_path yields an empty path, so the result is empty. OpenWord then joins no
  // directory to a relative program name.
  std::string dir = std::filesystem::current_path(ec).string();
  return FromSystemText(dir);
}

class Editor {
 public:
  // max_ is held between 1 and kLongestField, and the width is held between 0 and max_. On the
  // last row the field is kept off the last column, while on other rows it may reach that column.
  // A longer field is cut to max_ and a shorter one is padded with spaces. initial_ keeps the
  // starting text for Ctrl+U.
  Editor(std::string& field, int x, int y, int maxLength, int width, bool editing)
      : out_(field), x_(x), y_(y), editing_(editing) {
    max_ = std::clamp(maxLength, 1, kLongestField);
    w_ = std::clamp(width, 0, max_);
    if (y_ == kConsoleRows && x_ + w_ > kConsoleColumns) w_ = std::max(0, kConsoleColumns - x_);
    w_ = std::min(w_, std::max(0, kConsoleColumns + 1 - x_));
    f_ = field.substr(0, static_cast<size_t>(max_));
    f_.resize(static_cast<size_t>(max_), ' ');
    initial_ = f_;
  }

  // The sound no-wait flag is on while editing, and the caller's value is put back at the end.
  int Run() {
    const bool savedNoWait = WavNoWait();
    WavSetNoWait(true);
    for (;;) {
      // Keeps the caret between first_ and first_ + w_, at most one cell past the window. For
      // example, with w_ 10 and the caret at 12, first_ becomes 2 and the caret is placed at
      // column x_ + 10.
      if (caret_ < first_) first_ = caret_;
      if (first_ + w_ < caret_) first_ = caret_ - w_;
      MagnifierShow(f_, caret_ - first_ + 1);
      Draw();
      ConsoleGoTo(x_ + caret_ - first_, y_);
      uint8_t b = ConsoleReadKey();
      StopSpeech();
      mods_ = ConsoleLastKeyModifiers();
      bool done;
      if (b == 0) {
        const uint8_t e = ConsoleReadKey();
        // 16, 17 and 18 are the keyboard's Alt+Q, Alt+W and Alt+E codes. Each makes the next key
        // be read as an ordinary byte.
        if (e == 16 || e == 17 || e == 18) {
          done = Ordinary(ConsoleReadKey());
        } else {
          done = Extended(e);
        }
      } else {
        done = Ordinary(b);
      }
      // Only the very first key, or a paste on the first key, can replace the existing text
      // wholesale.
      firstKey_ = false;
      if (done) break;
    }
    MagnifierRefresh();
    ConsoleGoTo(x_, y_);
    // The final redraw starts at position 1 and shows no selection, whatever was scrolled or
    // selected.
    const std::string shown = Shown(f_.substr(0, static_cast<size_t>(w_)));
    ConsoleWrite(shown.data(), shown.size());
    ConsoleGoTo(x_, y_);
    size_t last = f_.find_last_not_of(' ');
    out_ = last == std::string::npos ? std::string() : f_.substr(0, last + 1);
    WavSetNoWait(false);
    StopSpeech();
    WavSetNoWait(savedNoWait);
    return result_;
  }

 private:
  // Positions are 1-based, and callers keep i between 1 and max_.
  uint8_t At(int i) const { return static_cast<uint8_t>(f_[static_cast<size_t>(i - 1)]); }
  bool Shift() const { return mods_ & platform::kShift; }
  bool Alt() const { return mods_ & platform::kAlt; }
  // Returns the position just after the last non-space. "ab  " gives 3, and a blank field gives 1.
  int AfterLastText() const {
    size_t last = f_.find_last_not_of(' ');
    return last == std::string::npos ? 1 : static_cast<int>(last) + 2;
  }
  bool TextFromCaret() const {
    // False whenever the caret stands past the last cell.
    return caret_ <= max_ && f_.find_first_not_of(' ', static_cast<size_t>(caret_ - 1)) != std::string::npos;
  }

  void Draw() {
    ConsoleGoTo(x_, y_);
    const uint8_t attribute = ConsoleTextAttribute();
    // Cells from lo up to hi, with hi itself excluded, get the selection background. A selStart_
    // of 0 means no selection, which works because positions start at 1. The original background
    // is restored from the high nibble of the attribute. Cells past max_ are drawn blank.
    int lo = std::min(selStart_, selEnd_), hi = std::max(selStart_, selEnd_);
    if (selStart_ == 0) lo = hi = 0;
    for (int i = 0; i < w_; ++i) {
      const int index = first_ + i;
      const bool selected = index >= lo && index < hi;
      if (selected) ConsoleSetBackground(kSelectionBackground);
      const std::string c = Shown(std::string(1, index <= max_ ? f_[static_cast<size_t>(index - 1)] : ' '));
      ConsoleWrite(c.data(), 1);
      if (selected) ConsoleSetBackground(attribute >> 4);
    }
    // Clears the rest of the row only when the field ends before the last column.
    if (x_ - 1 + w_ < kConsoleColumns) ConsoleClearToEnd();
  }

  // Extended code e; true when it ends editing.
  bool Extended(uint8_t e) {
    StopSpeech();
    const bool paste = e == 254 || e == 255;
    // Without Shift, every key except Del and the two Insert copy and paste codes drops the
    // selection. With Shift, the first key anchors the selection at the caret, and after the move
    // the selection end follows the caret.
    if (!Shift() && !paste && e != 83) selStart_ = selEnd_ = 0;
    if (Shift() && !paste && selStart_ == 0) selStart_ = caret_;
    bool done = false;
    // Codes follow the keyboard table: 59–70 are F1, F4, F8 and F12; 71 and 79 are Home and End;
    // 75 and 77 are Left and Right; 83 is Del; 94–104 are Ctrl+F1, F4, F8, F9 and F11; 115 and 116
    // are Ctrl+Left and Ctrl+Right.
    switch (e) {
      case 59: ReadWord(); break;
      case 62:
        g_echo = !Echo();
        PlaySoundName(*g_echo ? "_FALACI" : "_FALDLG");
        break;
      case 66: SpeakTimeNow(); break;
      case 70: OpenWord(); break;
      case 71: caret_ = 1; break;
      case 75:
        if (caret_ == 1) {
          BoundaryBeep();
        } else {
          --caret_;
          SpeakCharacter(At(caret_));
        }
        break;
      case 77:
        if (caret_ > max_) {
          BoundaryBeep();
        } else {
          const uint8_t c = At(caret_);
          // Alt+Right over a letter plays that letter's own sound, named by its byte: 'a' plays
          // "_FON97".
          if (Alt() && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            PlaySoundName("_FON" + std::to_string(c));
          else
            SpeakCharacter(c);
          ++caret_;
        }
        break;
      case 79: caret_ = AfterLastText(); break;
      case 83:
        if (selStart_ != 0 && selStart_ != selEnd_) {
          DeleteSelection();
        } else {
          selStart_ = selEnd_ = 0;
          DeleteAtCaret(1);
        }
        break;
      case 94: Speak(f_); break;
      case 97: ChangeSpeed(); break;
      case 101: SpeakDateNow(); break;
      // Ctrl+F9 ends editing, but with Alt held it opens screen review instead.
      case 102:
        if (Alt())
          ScreenReview();
        else
          done = true;
        break;
      case 104: SpeakBattery(); break;
      case 115: PreviousWord(); break;
      case 116: NextWord(); break;
      case 254: Paste(); break;
      case 255: Copy(); break;
      // Any other extended code ends editing and becomes the result, except Alt with a digit
      // (120–129), which is ignored.
      default: done = !(e >= 120 && e <= 129); break;
    }
    if (Shift() && !paste && selStart_ != 0) selEnd_ = caret_;
    if (done) result_ = e;
    return done;
  }

  // Ordinary byte b; true when it ends editing.
  bool Ordinary(uint8_t b) {
    // The selection survives Ctrl+C, Ctrl+V, 222 and 223, so copy and paste can act on it.
    if (b != 3 && b != 22 && b != 222 && b != 223) selStart_ = selEnd_ = 0;
    // result_ is set before the switch, so the keys that return true (Ctrl+B, Tab, Ctrl+Enter,
    // Enter, Esc) become the result.
    result_ = b;
    switch (b) {
      case 2: case 9: case 10: case 13: case 27: return true;
      case 3: Copy(); break;
      case 4:
        if (editing_) {
          // Ctrl+D blanks from the caret to the end. The min keeps the start inside f_ when the
          // caret is at max_ + 1.
          std::fill(f_.begin() + std::min(caret_ - 1, max_), f_.end(), ' ');
          PlaySoundName("_APFCPO");
        }
        break;
      case 8:
        if (caret_ == 1) {
          BoundaryBeep();
        } else {
          --caret_;
          DeleteAtCaret(1);
        }
        break;
      case 11: Speak(std::to_string(caret_)); break;
      case 19:
        if (editing_) {
          // Ctrl+S moves the text from the caret onward to the start of the field and pads it back
          // to max_.
          std::string rest = f_.substr(static_cast<size_t>(std::min(caret_ - 1, max_)));
          rest.resize(static_cast<size_t>(max_), ' ');
          f_ = rest;
          caret_ = 1;
          PlaySoundName("_APICPO");
        }
        break;
      case 21:
        if (editing_) {
          // Ctrl+U puts back the text the field held on entry.
          f_ = initial_;
          caret_ = 1;
          BoundaryBeep();
          BoundaryBeep();
          BoundaryBeep();
        }
        break;
      case 22: Paste(); break;
      case 25:
        if (editing_) {
          f_.assign(static_cast<size_t>(max_), ' ');
          PlaySoundName("_CPOAPA");
          caret_ = 1;
        }
        break;
      case 28: DialField(); break;
      case 127: DeleteWordBefore(); break;
      default:
        // On the first key, if text lies at or after the caret, two short beeps sound. A printable
        // key in an editable field then blanks the whole field, so typing replaces the old value.
        if (firstKey_ && TextFromCaret()) {
          ShortBeep();
          ShortBeep();
          if (b >= 32 && editing_) f_.assign(static_cast<size_t>(max_), ' ');
        }
        if (b >= 32) Insert(b);
        break;
    }
    return false;
  }

  // The pop_back keeps f_ at exactly max_ characters after the insert. The character is written at
  // once only when it falls inside the window; the next Draw covers the rest.
  void Insert(uint8_t b) {
    if (!editing_) return;
    if (caret_ > max_) {
      BoundaryBeep();
      return;
    }
    f_.insert(static_cast<size_t>(caret_ - 1), 1, static_cast<char>(b));
    f_.pop_back();
    if (caret_ - first_ < w_) {
      ConsoleGoTo(x_ + caret_ - first_, y_);
      const char c = static_cast<char>(b);
      ConsoleWrite(&c, 1);
    }
    if (Echo()) SpeakCharacter(b);
    ++caret_;
  }

  // count characters at the caret, the first announced by the deletion cue.
  void DeleteAtCaret(int count) {
    if (!editing_) return;
    if (caret_ > max_) {
      BoundaryBeep();
      return;
    }
    for (int i = 0; i < count && caret_ <= max_; ++i) {
      const uint8_t removed = At(caret_);
      f_.erase(static_cast<size_t>(caret_ - 1), 1);
      f_.push_back(' ');
      Draw();
      if (i == 0 && SpeakEverything()) PlaySoundName("_DEL");
      SpeakCharacter(removed);
    }
  }

  // The caret moves to the lower end of the selection, and hi − lo characters are removed there.
  // The selection collapses to lo, lo, which Draw shows as empty.
  void DeleteSelection() {
    if (!editing_) return;
    const int lo = std::min(selStart_, selEnd_), hi = std::max(selStart_, selEnd_);
    caret_ = lo;
    if (SpeakEverything()) PlaySoundName("_DEL");
    for (int i = 0; i < hi - lo && caret_ <= max_; ++i) {
      const uint8_t removed = At(caret_);
      f_.erase(static_cast<size_t>(caret_ - 1), 1);
      f_.push_back(' ');
      SpeakCharacter(removed);
    }
    selStart_ = selEnd_ = lo;
  }

  // From inside or just after a word, the caret first goes back to the word's start. NextWord then
  // finds the end, and PreviousWord comes back so that DeleteAtCaret removes the span. For
  // example, "ab cd" with the caret at 6 deletes "cd".
  void DeleteWordBefore() {
    if (caret_ > 1 && At(caret_ - 1) != ' ') PreviousWord();
    const int start = caret_;
    NextWord();
    const int end = caret_;
    PreviousWord();
    if (end > start) DeleteAtCaret(end - start);
  }

  void NextWord() {
    // The appended " @" stops every scan: the digit and letter loops stop at the space at max_ +
    // 1, and the space loop stops at '@'. One run of digits or letters is skipped, or a single
    // other character, then the spaces after it. Passing max_ sends the caret to the end of the
    // text with the boundary beep.
    const std::string s = f_ + " @";
    auto ch = [&](int i) { return static_cast<uint8_t>(s[static_cast<size_t>(i - 1)]); };
    int c = std::min(caret_, max_ + 1);
    if (ch(c) != ' ' && c <= max_) {
      if (IsDigit(ch(c))) {
        while (IsDigit(ch(c))) ++c;
      } else {
        ++c;
        while (IsWordLetter(ch(c))) ++c;
      }
    }
    while (ch(c) == ' ') ++c;
    if (c > max_) {
      caret_ = AfterLastText();
      BoundaryBeep();
    } else {
      caret_ = c;
      ShortBeep();
    }
  }

  void PreviousWord() {
    // Skips spaces backward, then goes to the start of a run of digits or letters. Any other
    // character counts as a word of its own.
    int p = std::min(caret_, max_ + 1) - 1;
    while (p >= 1 && At(p) == ' ') --p;
    if (p < 1) {
      caret_ = 1;
      BoundaryBeep();
      return;
    }
    if (IsDigit(At(p))) {
      while (p > 1 && IsDigit(At(p - 1))) --p;
    } else if (IsWordLetter(At(p))) {
      while (p > 1 && IsWordLetter(At(p - 1))) --p;
    }
    caret_ = p;
    ShortBeep();
  }

  void ReadWord() {
    // The trailing '\0' ends the scans. A number, with an optional leading '-', is spoken. A
    // letter word is spelled when it is all consonants, such as "BCD", and spoken otherwise. Any
    // other character is spelled alone. The caret moves past what was read.
    const std::string s = f_ + '\0';
    auto ch = [&](int i) { return static_cast<uint8_t>(s[static_cast<size_t>(i - 1)]); };
    int c = std::min(caret_, max_ + 1);
    while (ch(c) == ' ') ++c;
    if (ch(c) == 0) {
      BoundaryBeep();
      return;
    }
    const int start = c;
    const uint8_t lead = ch(c);
    if (IsDigit(lead) || lead == '-') {
      ++c;
      while (IsDigit(ch(c))) ++c;
      Speak(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(c - start)));
    } else if ((Latin1UpperChar(static_cast<char>(lead)) >= 'A' && Latin1UpperChar(static_cast<char>(lead)) <= 'Z') ||
               lead >= 128) {
      auto isLetter = [](uint8_t x) {
        const char u = Latin1UpperChar(static_cast<char>(x));
        return (u >= 'A' && u <= 'Z') || x >= 128;
      };
      while (isLetter(ch(c))) ++c;
      const std::string word = s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(c - start));
      if (std::all_of(word.begin(), word.end(), [](char x) { return IsConsonant(static_cast<uint8_t>(x)); }))
        SpellText(word);
      else
        Speak(word);
    } else {
      ++c;
      SpellText(std::string(1, static_cast<char>(lead)));
    }
    caret_ = c;
  }

  void Copy() {
    const int lo = std::min(selStart_, selEnd_), hi = std::max(selStart_, selEnd_);
    // With no selection, or an empty one, the text up to the last non-space is copied with CR LF
    // added. Otherwise the selection is copied, clipped at max_.
    if (selStart_ == 0 || lo == hi) {
      ClipboardPut(f_.substr(0, static_cast<size_t>(AfterLastText() - 1)) + "\r\n");
    } else {
      ClipboardPut(f_.substr(static_cast<size_t>(lo - 1), static_cast<size_t>(std::min(hi, max_ + 1) - lo)));
    }
  }

  void Paste() {
    if (!editing_) return;
    // Reads at most max_ + 1 bytes and keeps only the first line. The paste replaces the selection
    // or goes in at the caret, and resizing to max_ cuts any overflow. The pasted span becomes the
    // selection: with "abcdef", max_ 6, the caret at 3 and "XY" pasted, the field becomes "abXYcd"
    // with cells 3 and 4 selected.
    std::string text = ClipboardGet(static_cast<size_t>(max_) + 1);
    if (size_t cut = text.find_first_of("\r\n"); cut != std::string::npos) text.resize(cut);
    if (firstKey_ && TextFromCaret()) {
      ShortBeep();
      ShortBeep();
      f_.assign(static_cast<size_t>(max_), ' ');
    }
    int lo, hi;
    if (selStart_ == 0) {
      lo = hi = std::min(caret_, max_ + 1);
    } else {
      lo = std::min(selStart_, selEnd_);
      hi = std::max(selStart_, selEnd_);
    }
    std::string next = f_.substr(0, static_cast<size_t>(lo - 1)) + text + f_.substr(static_cast<size_t>(hi - 1));
    next.resize(static_cast<size_t>(max_), ' ');
    f_ = next;
    caret_ = lo;
    selStart_ = lo;
    selEnd_ = std::min(lo + static_cast<int>(text.size()), max_ + 1);
  }

  void ChangeSpeed() {
    PlaySoundName("_VELOC");
    uint8_t key;
    // Keys that are already queued are drained, and only the last one counts. Esc or Enter
    // cancels; any other key restarts speech with key − '0'.
    do {
      key = ReadKeyEcho();
    } while (ConsoleKeyWaiting());
    if (key == 27 || key == 13) return;
    SpeechShutdown();
    SpeechInit(key - '0', IniRead("KODAL", "DIRKODAL"));
  }

  void DialField() {
    // Fast and no-wait are turned off while dialing, then restored. Each digit, '#' and '*' plays
    // its own file, followed by a 100 ms gap, and a comma pauses for one second.
    const bool fast = WavFast(), noWait = WavNoWait();
    WavSetFast(false);
    WavSetNoWait(false);
    for (char raw : f_) {
      const char c = Latin1UpperChar(raw);
      if (c == '#' || c == '*' || IsDigit(static_cast<uint8_t>(c))) {
        WavPlayFile(LettersDirectory() + "dtmf_" + (c == '*' ? 'X' : c) + ".wav");
        ConsoleWait(100);
      } else if (c == ',') {
        ConsoleWait(1000);
      }
    }
    WavSetNoWait(noWait);
    WavSetFast(fast);
  }

  void OpenWord() {
    // Takes the space-delimited word around the caret and trims marks from both ends. A web
    // address goes to the PROG.HTM program. A name with .EXE or .COM runs directly, and a relative
    // name is joined to the current directory with a backslash. Any other extension uses its PROG
    // entry with the word as the parameter, or opens the word itself when that entry is empty.
    // Only the first three characters after the first dot form the extension.
    const int c = std::min(caret_, max_ + 1);
    size_t from = f_.rfind(' ', static_cast<size_t>(std::max(c - 2, 0)));
    from = (c < 2 || from == std::string::npos) ? 0 : from + 1;
    size_t to = c <= max_ ? f_.find(' ', static_cast<size_t>(c - 1)) : f_.size();
    if (to == std::string::npos) to = f_.size();
    std::string word = from < to ? f_.substr(from, to - from) : std::string();
    while (!word.empty() && IsOpenMark(word.front())) word.erase(0, 1);
    while (!word.empty() && IsOpenMark(word.back())) word.pop_back();
    if (word.empty()) {
      BoundaryBeep();
      return;
    }
    std::string program, parameter;
    if (word.starts_with("http://") || word.starts_with("https://") || word.starts_with("www.")) {
      program = IniRead("TIREL", "PROG.HTM");
      parameter = word;
    } else {
      const size_t dot = word.find('.');
      const std::string ext = dot == std::string::npos ? std::string() : Latin1Upper(word.substr(dot + 1, 3));
      if (ext == "EXE" || ext == "COM") {
        const bool absolute = word[0] == '\\' || word[0] == '/' ||
                              (word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0])));
        if (absolute) {
          program = word;
        } else {
          std::string dir = CurrentDirectory();
          if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
          program = dir + word;
        }
      } else {
        program = IniRead("TIREL", "PROG." + ext);
        parameter = word;
        if (program.empty()) {
          program = word;
          parameter.clear();
        }
      }
    }
    // Waits for speech to finish both before and after the launch.
    WaitWhileSpeaking();
    ShellOpen(program, parameter);
    WaitWhileSpeaking();
  }

  // f_ is always max_ long. caret_ runs from 1 to max_ + 1, and first_ is the first visible
  // position. result_ holds ' ' until a key ends editing.
  std::string& out_;
  std::string f_, initial_;
  int x_, y_, max_ = 1, w_ = 0;
  bool editing_;
  int caret_ = 1, first_ = 1;
  int selStart_ = 0, selEnd_ = 0;
  bool firstKey_ = true;
  uint8_t mods_ = 0;
  int result_ = ' ';
};

}  // namespace

int EditField(std::string& field, int x, int y, int maxLength, int width, bool editing) {
  // Clamped so the field starts on the grid.
  x = std::clamp(x, 1, kConsoleColumns);
  y = std::clamp(y, 1, kConsoleRows);
  return Editor(field, x, y, maxLength, width, editing).Run();
}

int EditFieldHere(std::string& field, int x, int y, bool editing, int maxLength) {
  // The width runs from x up to column 78.
  return EditField(field, x, y, maxLength, 79 - x, editing);
}

std::string ReadLineEdited() {
  std::string field;
  const int x = std::min(ConsoleColumn(), kConsoleColumns), y = ConsoleRow();
  // Accepts up to 255 characters at the cursor. Esc blanks the echoed text and returns an empty
  // string. A newline is always written afterwards.
  const int r = EditFieldHere(field, x, y, true, 255);
  if (r == 27) {
    ConsoleGoTo(x, y);
    const std::string blank(std::min(field.size(), static_cast<size_t>(std::max(0, 79 - x))), ' ');
    ConsoleWrite(blank.data(), blank.size());
    ConsoleGoTo(x, y);
    field.clear();
  }
  ConsoleWrite("\r\n", 2);
  return field;
}

}  // namespace tirel
