/*
 * Shows and drives the program's one selection menu: Create sets the window and empties the items,
 * Add appends items, Execute runs the menu and Terminate blanks the window. Run loops: it scrolls
 * firstVisible_ so the current index stays in the window, redraws every row, speaks the current
 * item, then reads one key. Plain keys mark or unmark items or end the run. Extended keys move the
 * current index, which is clamped to -1..Count() with a beep, or end the run. Marks sit in a fixed
 * vector indexed by item position, and start_ persists between executions.
 */
#include "console/selection_menu.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/magnifier.h"
#include "console/screen_review.h"
#include "console/speech.h"
#include "platform/input_event.h"
#include "platform/trace.h"

namespace tirel {

namespace {

constexpr int kCurrentColour = 14;
constexpr int kMarkedColour = 2;
constexpr size_t kRowPadding = 81;

// Execute returns on these extended codes and runs the menu again on any other extended close.
bool IsFunctionKey(uint8_t extended) { return extended >= 59 && extended <= 70; }

// Code 102 is left out because Run handles it itself: with Alt it opens screen review, without Alt
// it leaves.
bool LeavesMenu(uint8_t e) {
  return IsFunctionKey(e) || e == 75 || e == 77 || e == 83 || (e >= 94 && e <= 105 && e != 102) || e == 115 ||
         e == 116;
}

// Control bytes would move the cursor or scroll the grid.
std::string Shown(std::string text) {
  for (char& c : text)
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  return text;
}

// Writes text at (column, row), keeping it inside the grid: a window reaching past the edge
// would otherwise wrap or scroll over the rest of the screen.
void WriteClipped(int column, int row, std::string text) {
  // A column left of 1 drops that many leading characters: column -2 cuts 3 and writes from column
  // 1.
  if (row < 1 || row > kConsoleRows || column > kConsoleColumns) return;
  if (column < 1) {
    const size_t cut = static_cast<size_t>(1 - column);
    text = cut < text.size() ? text.substr(cut) : std::string();
    column = 1;
  }
  // Keeps at most kConsoleColumns - column + 1 characters, so the last one lands in the last
  // column.
  text.resize(std::min(text.size(), static_cast<size_t>(kConsoleColumns - column + 1)));
  ConsoleGoTo(column, row);
  ConsoleWrite(text.data(), text.size());
}

void GoToClipped(int column, int row) {
  ConsoleGoTo(std::clamp(column, 1, kConsoleColumns), std::clamp(row, 1, kConsoleRows));
}

}  // namespace

SelectionMenu& TheSelectionMenu() {
  static SelectionMenu menu;
  return menu;
}

std::string MenuKeyText(uint8_t key, uint8_t extended) {
  // A first byte of 0 with extended code 64 gives "#0#64", and byte 13 gives "#13".
  if (key == 0) return "#0#" + std::to_string(extended);
  if (key < 32) return "#" + std::to_string(key);
  return std::string(1, static_cast<char>(key));
}

void SelectionMenu::Create(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  items_.clear();
  firstVisible_ = 0;
  start_ = 1;
}

void SelectionMenu::Add(const std::string& item) {
  items_.push_back(item);
  // Create does not clear marks_, so a slot may still hold a mark from an earlier item at that
  // position.
  SetMark(Count() - 1, false);
}

bool SelectionMenu::Marked(int index) const {
  return index >= 0 && index < kMenuMarkSlots && marks_[static_cast<size_t>(index)];
}

void SelectionMenu::SetMark(int index, bool on) {
  if (index >= 0 && index < kMenuMarkSlots) marks_[static_cast<size_t>(index)] = on;
}

void SelectionMenu::Terminate() {
  // A window with inverted bounds gives an empty blank and writes nothing.
  const std::string blank(static_cast<size_t>(std::clamp(Width(), 0, static_cast<int>(kRowPadding))), ' ');
  for (int row = std::max(top_, 1); row <= std::min(bottom_, kConsoleRows); ++row) WriteClipped(left_, row, blank);
  GoToClipped(left_, top_);
  items_.clear();
}

void SelectionMenu::Draw(int current, int foreground) {
  const size_t width = static_cast<size_t>(std::max(Width(), 0));
  // Rows off the grid are never shown, however tall the window.
  const int lastRow = std::min(Rows(), kConsoleRows - top_ + 1);
  // With top_ at -1, rows r = 0 and 1 fall above the grid and are skipped.
  for (int r = std::max(0, 1 - top_); r < lastRow; ++r) {
    const int i = firstVisible_ + r;
    std::string text = i < Count() ? Shown(items_[static_cast<size_t>(i)]) : std::string();
    // Padding and then cutting to the width overwrites whatever a longer earlier item left in the
    // row.
    text.append(kRowPadding, ' ');
    text.resize(std::min(text.size(), width));
    // A position outside the items (a start beyond the last one) highlights no row.
    ConsoleSetTextColour(i == current && Real(current) ? kCurrentColour : Marked(i) ? kMarkedColour : foreground);
    WriteClipped(left_, top_ + r, text);
  }
  // When current is -1 or Count(), the cursor rests on the top row.
  const int row = Real(current) ? top_ + current - firstVisible_ : top_;
  GoToClipped(left_, row);
}

void SelectionMenu::SpeakCurrent(int current) {
  if (!Real(current)) return;
  if (Marked(current)) BoundaryBeep();
  const std::string& text = items_[static_cast<size_t>(current)];
  MagnifierShow(text, 1);
  Speak(text);
}

MenuRun SelectionMenu::Run(int start) {
  const uint8_t saved = ConsoleTextAttribute();
  // current is 0-based, with -1 before the first item and Count() after the last; current + 1
  // turns these into item numbers 0 and count + 1.
  int current = start - 1;
  MenuRun end;
  const auto markRange = [&](int from, int to, bool on) {
    for (int i = from; i <= to; ++i) SetMark(i, on);
  };
  for (;;) {
    // A current of -1 sets firstVisible_ to -1, which the next lines raise back to 0.
    if (current < firstVisible_)
      firstVisible_ = current;
    else if (current >= firstVisible_ + Rows())
      firstVisible_ = current - Rows() + 1;
    current = std::max(current, -1);
    firstVisible_ = std::max(firstVisible_, 0);
    Draw(current, saved & 0x0F);
    SpeakCurrent(current);

    const uint8_t key = ConsoleReadKey();
    // A zero first byte means an extended code follows in the next read.
    if (key != 0) {
      const bool real = Real(current);
      if (key == ' ') {
        if (real) SetMark(current, !Marked(current));
      } else if (key == '+' || key == '-') {
        if (real) SetMark(current, key == '+');
      } else if (key == '*' || key == '/') {
        markRange(0, Count() - 1, key == '*');
      } else {
        end = {current + 1, key, 0};
        break;
      }
      continue;
    }

    const uint8_t modifiers = ConsoleLastKeyModifiers();
    const bool shift = modifiers & platform::kShift, alt = modifiers & platform::kAlt;
    const uint8_t extended = ConsoleReadKey();
    StopSpeech();
    bool leave = false;
    switch (extended) {
      case 80:
      case 9:
        // Moving forward with Shift marks both the item left and the item reached, and beeps when
        // the left item was unmarked.
        if (shift && Real(current) && !Marked(current)) {
          BoundaryBeep();
          SetMark(current, true);
        }
        ++current;
        if (shift && Real(current)) SetMark(current, true);
        break;
      case 72:
        if (shift && Real(current)) SetMark(current, false);
        --current;
        break;
      case 73:
        current -= 10;
        break;
      case 81:
        // From beyond the end (a start number past the items) the move lands after the last
        // item all the same, without counting past the largest int.
        current = std::min(current, Count()) + 10;
        break;
      case 71:
      case 132:
        if (shift && Real(current)) markRange(0, current, false);
        BoundaryBeep();
        current = 0;
        break;
      // Acts only with Shift: it marks every item up to the current one and goes to the first.
      case 119:
        if (shift) {
          if (Real(current)) markRange(0, current, true);
          BoundaryBeep();
          current = 0;
        }
        break;
      case 79:
      case 118:
        if (shift && Real(current)) markRange(current, Count() - 1, true);
        BoundaryBeep();
        current = Count() - 1;
        break;
      case 117:
        if (shift) {
          if (Real(current)) markRange(current, Count() - 1, false);
          current = Count() - 1;
          BoundaryBeep();
        }
        break;
      case 102:
        if (alt)
          ScreenReview();
        else
          leave = true;
        break;
      default:
        leave = LeavesMenu(extended);
        break;
    }
    // From index 2, paging back 10 gives -8, which becomes -1 with a beep; BoundaryBeep also
    // discards keys already waiting.
    if (current < 0) {
      current = -1;
      BoundaryBeep();
    } else if (current >= Count()) {
      current = Count();
      BoundaryBeep();
    }
    if (leave) {
      end = {current + 1, 0, extended};
      break;
    }
  }
  // The saved attribute's low nibble is the foreground and its high nibble the background.
  ConsoleSetTextColour(saved & 0x0F);
  ConsoleSetBackground(saved >> 4);
  MagnifierRefresh();
  Trace("menu", std::to_string(start) + " " + std::to_string(end.item) + " " + MenuKeyText(end.key, end.extended));
  return end;
}

MenuOutcome SelectionMenu::Execute(std::optional<int> start) {
  MenuRun run;
  do {
    // A start below 1 becomes 1; with no start, the number kept in start_ is used.
    if (start) start_ = std::max(*start, 1);
    run = Run(start_);
  } while (run.key == 0 && !IsFunctionKey(run.extended));
  MenuOutcome out{run.item, MenuKeyText(run.key, run.extended), {}};
  // Item numbers 0 and count + 1 leave the text empty.
  if (Real(run.item - 1)) out.text = items_[static_cast<size_t>(run.item - 1)];
  return out;
}

}  // namespace tirel
