// The spoken selection menu: a window of the console listing items, one per row, walked with the
// arrow and paging keys, the current item highlighted and spoken.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tirel {

// Flags beyond this many items are not kept: those items can never be marked.
constexpr int kMenuMarkSlots = 59988;

// What a run ended with: the item number (0 before the first item, count + 1 after the last),
// the key's first byte and, when that byte is 0, its extended code.
struct MenuRun {
  int item = 0;
  uint8_t key = 0;
  uint8_t extended = 0;
};

// What a script learns from an execution.
struct MenuOutcome {
  int item = 0;
  std::string key;   // "c", "#13", "#0#64"
  std::string text;  // empty outside the items
};

class SelectionMenu {
 public:
  // Columns and rows counted from 1, all inclusive.
  void Create(int left, int top, int right, int bottom);
  void Add(const std::string& item);
  // start: the number the script asked for, if any; otherwise the last one stays. Runs again
  // from the start number while the closing key is a special key other than F1 to F12.
  MenuOutcome Execute(std::optional<int> start);
  void Terminate();

  // One run from item number start (at least 1).
  MenuRun Run(int start);

  int Count() const { return static_cast<int>(items_.size()); }
  bool Marked(int index) const;
  int StartNumber() const { return start_; }

 private:
  int Rows() const { return bottom_ - top_ + 1; }
  int Width() const { return right_ - left_ + 1; }
  bool Real(int index) const { return index >= 0 && index < Count(); }
  void SetMark(int index, bool on);
  void Draw(int current, int foreground);
  void SpeakCurrent(int current);

  int left_ = 1, top_ = 1, right_ = 0, bottom_ = 0;
  std::vector<std::string> items_;
  std::vector<bool> marks_ = std::vector<bool>(kMenuMarkSlots);
  int firstVisible_ = 0;
  int start_ = 1;
};

// The one menu of the program.
SelectionMenu& TheSelectionMenu();

// The closing key as a script reads it.
std::string MenuKeyText(uint8_t key, uint8_t extended);

}  // namespace tirel
