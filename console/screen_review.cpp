/*
 * Review mode moves a cursor of its own, g_at, over the 80 by 25 console text and speaks, beeps or
 * spells words, characters and rows. ScreenReview loops: it puts the console cursor on g_at, shows
 * that row in the magnifier, reads one key and dispatches it, and then RangeRule pulls g_at back
 * onto the screen. Reading commands go through ReadRange, which reads word by word with ReadWord
 * and stops when a key waits. On leaving, the console cursor returns to where the mode was
 * entered.
 */
#include "console/screen_review.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/clipboard.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/magnifier.h"
#include "console/speech.h"

namespace tirel {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Outlives the mode so that "search again" works the next time the mode is entered.
std::string g_searchText;

// Row comes first, so brace initialisers read {row, column} while ConsoleGoTo takes the column
// first.
struct Position {
  int row = 1, column = 1;
};
// 1-based. The column may be 81, just past the last cell, and g_at may leave the screen between a
// command and RangeRule.
Position g_at;

// Off-screen cells read as blanks, so scans that step past an edge stop on them.
uint8_t Cell(int column, int row) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return ' ';
  return ConsoleCellCharacter(column, row);
}

uint8_t Attribute(int column, int row) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  return ConsoleCellAttribute(column, row);
}

uint8_t Here() { return Cell(g_at.column, g_at.row); }

std::string RowText(int row) {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(Cell(c, row));
  return text;
}

bool IsWordCharacter(uint8_t b) {
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  // à á â ã ç é ê í ñ ó ô õ ú; the capitals sit 0x20 lower.
  static const std::string accented = "\xE0\xE1\xE2\xE3\xE7\xE9\xEA\xED\xF1\xF3\xF4\xF5\xFA";
  if (b >= 0xE0) return accented.find(static_cast<char>(b)) != std::string::npos;
  if (b >= 0xC0) return accented.find(static_cast<char>(b + 0x20)) != std::string::npos;
  return false;
}

bool IsConsonant(uint8_t b) {
  if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
  return b >= 'A' && b <= 'Z' && std::string("AEIOU").find(static_cast<char>(b)) == std::string::npos;
}

bool IsSeparator(uint8_t b) { return b == '!' || b == ':' || b == '?' || b == '|' || (b >= 176 && b <= 223); }

bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

uint8_t UpperAscii(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 32) : b; }

void DiscardWaitingKeys() {
  while (ConsoleKeyWaiting()) ConsoleReadKey();
}

void TripleBeep() {
  BoundaryBeep();
  ShortBeep();
  BoundaryBeep();
}

// Gives the column just after the last non-blank cell: 81 on a full row and 1 on a blank one.
void RowEnd() {
  int last = 0;
  for (int c = 1; c <= kColumns; ++c)
    if (Cell(c, g_at.row) != ' ') last = c;
  g_at.column = last + 1;
}

void ShowRow(int row, int column) {
  std::string text = RowText(row);
  size_t lead = 0;
  while (lead < text.size() && static_cast<uint8_t>(text[lead]) <= 32) ++lead;
  text.erase(0, lead);
  int n = static_cast<int>(text.size());
  // Only leading blanks are cut, so n is 80 minus their count and the position shifts left by that
  // many. With 3 leading blanks, column 5 becomes position 2, and a column inside the blanks
  // becomes 1.
  MagnifierShow(text, kColumns - n < column ? column - (kColumns - n) : 1);
}

// Blanks up to column 80 are skipped first. The first character is taken whatever it is, so a
// punctuation mark is read as a one-character word. The console cursor follows each character.
void ReadWord() {
  while (Here() == ' ' && g_at.column < kColumns) ++g_at.column;
  if (Here() == ' ') return;
  std::string word;
  do {
    ConsoleGoTo(g_at.column, g_at.row);
    word += static_cast<char>(Here());
    ++g_at.column;
  } while (IsWordCharacter(Here()) && g_at.column <= kColumns);
  if (word.size() == 1) {
    // A ruling of dashes or equals signs is summed up rather than read out in full.
    int run = 1;
    while (g_at.column <= kColumns && Here() == static_cast<uint8_t>(word[0])) {
      ++g_at.column;
      ++run;
    }
    // Example: "-----" has a run of 5, so "---" is spoken and three short beeps follow.
    Speak(std::string(std::min(run, 3), word[0]));
    if (run > 3)
      for (int i = 0; i < 3; ++i) ShortBeep();
    return;
  }
  // A word made only of consonants is spelled; a digit or a vowel makes it spoken.
  if (std::all_of(word.begin(), word.end(), [](char c) { return IsConsonant(static_cast<uint8_t>(c)); }))
    SpellText(word);
  else
    Speak(word);
}

// A field is the run of cells that share the cursor cell's attribute, bounded by separators. On a
// separator the range comes out empty, with start one past end.
void FieldBounds(int& start, int& end) {
  int col = g_at.column, row = g_at.row;
  if (IsSeparator(Cell(col, row))) {
    start = col + 1;
    end = col - 1;
    return;
  }
  uint8_t a = Attribute(col, row);
  auto inField = [&](int c) { return Attribute(c, row) == a && !IsSeparator(Cell(c, row)); };
  start = col;
  while (start > 1 && inField(start - 1)) --start;
  end = col;
  while (end < kColumns && inField(end + 1)) ++end;
}

void ReadRange(int firstRow, int firstColumn, int lastRow, int lastColumn, bool restore) {
  // An empty one-row range, such as FieldBounds gives on a separator, only beeps.
  if (firstRow == lastRow && lastColumn < firstColumn) {
    BoundaryBeep();
    return;
  }
  Position remembered = g_at;
  // Only the first row starts at firstColumn; later rows start at column 1.
  g_at.column = firstColumn;
  for (int r = firstRow; r <= lastRow; ++r) {
    g_at.row = r;
    int end = r == lastRow ? lastColumn : kColumns;
    ShowRow(r, ConsoleColumn());
    while (g_at.column <= end && !ConsoleKeyWaiting()) {
      ReadWord();
      while (g_at.column <= end && Here() == ' ') ++g_at.column;
    }
    // A waiting key ends reading at once and skips the end-of-row beep.
    if (ConsoleKeyWaiting()) break;
    g_at.column = 1;
    ShortBeep();
  }
  IsSpeaking();
  // A range running to the end of a row leaves the cursor after the last text rather than on
  // column 1.
  if (lastColumn >= kColumns) RowEnd();
  if (restore) g_at = remembered;
}

void ReadRow() { ReadRange(g_at.row, 1, g_at.row, kColumns, true); }

// first: F, I or T; second: C, L or T.
void ReadPair(uint8_t first, uint8_t second) {
  int r = g_at.row, c = g_at.column, s = 0, e = 0;
  if (second == 'C') FieldBounds(s, e);
  switch (first * 256 + second) {
    case 'I' * 256 + 'T': ReadRange(1, 1, r, c - 1, false); break;
    case 'I' * 256 + 'L': ReadRange(r, 1, r, c - 1, true); break;
    case 'I' * 256 + 'C': ReadRange(r, s, r, c, true); break;
    case 'T' * 256 + 'T': ReadRange(1, 1, kRows, kColumns, false); break;
    case 'T' * 256 + 'L': ReadRange(r, 1, r, kColumns, true); break;
    case 'T' * 256 + 'C': ReadRange(r, s, r, e, true); break;
    case 'F' * 256 + 'T': ReadRange(r, c, kRows, kColumns, false); break;
    case 'F' * 256 + 'L': ReadRange(r, c, r, kColumns, true); break;
    case 'F' * 256 + 'C': ReadRange(r, c, r, e, true); break;
  }
}

void TwoKeyCommand(uint8_t firstKey) {
  uint8_t first = UpperAscii(firstKey);
  // A first L works as T.
  if (first == 'L') first = 'T';
  if (first != 'F' && first != 'I' && first != 'T') {
    TripleBeep();
    return;
  }
  uint8_t second = UpperAscii(ConsoleReadKey());
  if (second != 'C' && second != 'L' && second != 'T') {
    TripleBeep();
    return;
  }
  ReadPair(first, second);
}

void Search() {
  int fromColumn = std::min(g_at.column, kColumns);
  for (int r = g_at.row; r <= kRows && !g_searchText.empty(); ++r) {
    std::string line = RowText(r);
    // On the starting row only what lies after the cursor counts, so searching again moves on.
    if (r == g_at.row) std::fill(line.begin(), line.begin() + fromColumn, '\0');
    // The search is case-sensitive and stays within one row; an empty search text reaches the
    // double beep without scanning.
    size_t at = line.find(g_searchText);
    if (at != std::string::npos) {
      g_at.row = r;
      g_at.column = static_cast<int>(at) + 1;
      ShortBeep();
      return;
    }
  }
  BoundaryBeep();
  BoundaryBeep();
}

void SearchPrompt() {
  Speak("Qual texto");
  // Esc leaves the text empty, so a later search-again finds nothing.
  g_searchText.clear();
  for (;;) {
    uint8_t k = ConsoleReadKey();
    if (k == 27) return;
    if (k == 8) {
      if (!g_searchText.empty()) {
        PlaySoundName("_DEL");
        SpeakCharacter(static_cast<uint8_t>(g_searchText.back()));
        g_searchText.pop_back();
      }
    } else if (k == 13) {
      Search();
      return;
    } else {
      g_searchText += static_cast<char>(k);
      SpeakCharacter(k);
    }
  }
}

void GoToTyped() {
  Speak("Entre linha e coluna");
  // Takes exactly four digits, two for the row and two for the column: "0512" goes to row 5,
  // column 12. A non-digit abandons the command with the position unchanged, and "9999" is clamped
  // by RangeRule to row 25, column 80.
  int digits[4];
  for (int& d : digits) {
    uint8_t k = ConsoleReadKey();
    if (k < '0' || k > '9') {
      BoundaryBeep();
      BoundaryBeep();
      return;
    }
    SpeakCharacter(k);
    d = k - '0';
  }
  g_at.row = digits[0] * 10 + digits[1];
  g_at.column = digits[2] * 10 + digits[3];
}

void CopyScreen() {
  std::string text;
  // Copies full 80-character rows, trailing blanks kept, each ended by CR LF.
  for (int r = 1; r <= kRows; ++r) text += RowText(r) + "\r\n";
  ClipboardPut(text);
}

void Left() {
  if (g_at.column > 1)
    SpeakCharacter(Cell(g_at.column - 1, g_at.row));
  else
    BoundaryBeep();
  // Moves even from column 1; RangeRule then puts it back with a second beep.
  --g_at.column;
}

void NextField() {
  int s, e;
  FieldBounds(s, e);
  // e + 2 steps over the separator cell after the field. On a separator, where end is col - 1, it
  // lands on col + 1.
  g_at.column = e + 2;
  if (g_at.column <= kColumns)
    ShortBeep();
  else
    RowEnd();
}

void PreviousField() {
  int s, e;
  FieldBounds(s, e);
  // From a field starting at column 1 this gives -1, which RangeRule clamps to 1.
  g_at.column = s - 2;
  ShortBeep();
}

void PreviousWord() {
  --g_at.column;
  while (g_at.column >= 1 && Here() == ' ') --g_at.column;
  if (g_at.column < 1) {
    BoundaryBeep();
    g_at.column = 1;
    return;
  }
  while (g_at.column >= 1 && Here() != ' ') --g_at.column;
  // Column 0 means the word starts at column 1, so the start of the row is signalled; the
  // increment then lands on the word's first character.
  if (g_at.column == 0)
    BoundaryBeep();
  else
    ShortBeep();
  ++g_at.column;
}

void NextWord() {
  while (g_at.column <= kColumns && Here() != ' ') ++g_at.column;
  while (g_at.column <= kColumns && Here() == ' ') ++g_at.column;
  if (g_at.column > kColumns) {
    BoundaryBeep();
    RowEnd();
  } else {
    ShortBeep();
  }
}

// When last is true the scan runs backwards from the bottom-right cell. The first ASCII letter
// found becomes the cursor and its row is read; with no letter, the current row is read.
void FindLetter(bool last) {
  for (int i = 0; i < kRows; ++i) {
    int r = last ? kRows - i : i + 1;
    for (int j = 0; j < kColumns; ++j) {
      int c = last ? kColumns - j : j + 1;
      if (IsLetter(Cell(c, r))) {
        g_at = {r, c};
        ReadRow();
        return;
      }
    }
  }
  ReadRow();
}

void LineMove(int delta) {
  g_at.row += delta;
  g_at.column = 1;
  // Only a move down beeps first; leaving the screen beeps and reads nothing.
  if (delta > 0) ShortBeep();
  if (g_at.row < 1 || g_at.row > kRows) {
    BoundaryBeep();
    g_at.row = std::clamp(g_at.row, 1, kRows);
    return;
  }
  ReadRow();
}

void ExtendedKey(uint8_t code) {
  switch (code) {
    case 15: PreviousField(); break;
    case 59:
      // Without a speech engine nothing is pending while a key waits, so the word is always read.
      ReadWord();
      if (g_at.column >= kColumns) {
        ShortBeep();
        RowEnd();
      }
      break;
    case 63: SearchPrompt(); break;
    case 64: GoToTyped(); break;
    case 71: g_at.column = 1; break;
    case 72: LineMove(-1); break;
    // Jumps to the top row and reads it; case 81 does the same with the bottom row.
    case 73: g_at = {1, 1}; ReadRow(); break;
    case 75: Left(); break;
    case 77:
      SpeakCharacter(Here());
      ++g_at.column;
      break;
    case 79: RowEnd(); break;
    case 80: LineMove(1); break;
    case 81: g_at = {kRows, 1}; ReadRow(); break;
    case 94: ReadPair('T', 'C'); break;
    // Repeats the last search text from the cursor.
    case 98: Search(); break;
    case 115: PreviousWord(); break;
    case 116: NextWord(); break;
    case 118: FindLetter(true); break;
    case 132: FindLetter(false); break;
    default: TripleBeep(); break;
  }
}

void RangeRule() {
  // Each clamp beeps and drops queued keys, so repeated keystrokes do not keep pushing against the
  // edge.
  auto clampTo = [](int& value, int to) {
    BoundaryBeep();
    DiscardWaitingKeys();
    value = to;
  };
  if (g_at.column < 1) clampTo(g_at.column, 1);
  // Column 81 is allowed because RowEnd sets it; anything beyond goes to 80.
  if (g_at.column > kColumns + 1) clampTo(g_at.column, kColumns);
  if (g_at.row < 1) clampTo(g_at.row, 1);
  if (g_at.row > kRows) clampTo(g_at.row, kRows);
}

}  // namespace

void ScreenReview() {
  BoundaryBeep();
  g_at = {ConsoleRow(), ConsoleColumn()};
  const Position saved = g_at;
  for (;;) {
    ConsoleGoTo(g_at.column, g_at.row);
    ShowRow(g_at.row, g_at.column);
    uint8_t k = ConsoleReadKey();
    if (k == 27) break;
    if (k == 0) {
      ExtendedKey(ConsoleReadKey());
    } else if (k == 3) {
      CopyScreen();
    } else if (k == 8) {
      Left();
    } else if (k == 9) {
      // A terminal gives Shift+Tab as Tab with Shift held, not as the extended code 15.
      if (ConsoleLastKeyModifiers() & platform::kShift)
        PreviousField();
      else
        NextField();
    } else if (k == 11 || k == 12) {
      // Speaks the review cursor as the row and then the column.
      Speak(std::to_string(g_at.row) + " " + std::to_string(g_at.column));
    } else if (k == 13) {
      // This may pass row 25; RangeRule clamps it back with a beep.
      ++g_at.row;
      g_at.column = 1;
      ShortBeep();
    } else if (k == ' ') {
      ReadRow();
    } else if (IsLetter(k)) {
      TwoKeyCommand(k);
    } else {
      TripleBeep();
    }
    RangeRule();
  }
  BoundaryBeep();
  BoundaryBeep();
  MagnifierRefresh();
  ConsoleGoTo(saved.column, saved.row);
}

}  // namespace tirel
