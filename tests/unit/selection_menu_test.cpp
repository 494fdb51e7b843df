/*
 * Drives the one shared SelectionMenu from TheSelectionMenu with scripted keys through WithKeys.
 * The tests check what Execute returns (item, key text, item text), what it speaks and beeps in
 * the trace, how it draws inside its window and what remains on screen. The menu is shared, so
 * Menu re-creates and fills it before each use. All Execute calls of a test consume one key script
 * in order, so each call's keys must end with a closing key. Items count from 1; 0 and count+1
 * mean before the first and after the last.
 */
#include "console/selection_menu.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/trace.h"
#include "test_env.h"
#include "typed_keys.h"

namespace tirel {
namespace {

using V = std::vector<std::string>;

class SelectionMenuTest : public test::TypedKeysTest {
 protected:
  // Trace events since the last call: "say TEXT", "beep" (boundary) and "menu DETAIL".
  V Events() {
    V out;
    // TraceEvents yields only what happened since the last call, so calling Events() before a run
    // discards older events.
    for (const auto& [kind, d] : TraceEvents()) {
      if (kind == "say" || kind == "menu")
        out.push_back(kind + " " + d);
      else if (kind == "sound" && d == "beep-boundary")
        out.push_back("beep");
    }
    return out;
  }

  static SelectionMenu& Menu(int left, int top, int right, int bottom, int count) {
    SelectionMenu& menu = TheSelectionMenu();
    menu.Create(left, top, right, bottom);
    for (int i = 1; i <= count; ++i) menu.Add("item " + std::to_string(i));
    return menu;
  }

  // The foreground is the low four bits of the attribute. In the checks below, 14 marks the
  // current item and 2 a marked one.
  static int Foreground(int column, int row) { return ConsoleCellAttribute(column, row) & 0x0F; }
};

// Each case closes on item 2 after one Down. Control keys read as "#n" and extended keys as "#0#"
// plus their scan code, as in F1 giving "#0#59". Printable keys stand as themselves.
TEST_F(SelectionMenuTest, ClosingKeysAsScriptsReadThem) {
  struct Case {
    const char* key;
    const char* text;
  };
  const std::vector<Case> cases = {{"{Enter}", "#13"},    {"{Esc}", "#27"},   {"c", "c"},
                                   {"{Ctrl+c}", "#3"},    {"{F6}", "#0#64"},  {"{F1}", "#0#59"},
                                   {"{Backspace}", "#8"}, {"{F12}", "#0#70"}, {"1", "1"}};
  std::string keys;
  // Appending the keys in case order lets each Execute consume exactly its own Down and closer.
  for (const Case& c : cases) keys += std::string("{Down}") + c.key;
  WithKeys(keys, [&] {
    SelectionMenu& menu = Menu(1, 1, 40, 6, 4);
    for (const Case& c : cases) {
      const MenuOutcome out = menu.Execute(1);
      EXPECT_EQ(out.item, 2) << c.key;
      EXPECT_EQ(out.key, c.text) << c.key;
      EXPECT_EQ(out.text, "item 2") << c.key;
    }
  });
}

// Stepping or paging past either end beeps and returns 0 or 9, whose text is empty. Home, End,
// Ctrl+PgUp and Ctrl+PgDn jump to the first or last item and also beep. Ctrl+Home, Ctrl+End and
// Ins neither move nor beep.
TEST_F(SelectionMenuTest, MovingPastEitherEndBeepsAndLandsOutsideTheItems) {
  struct Case {
    int start;
    const char* keys;
    int item;
    int beeps;
  };
  const std::vector<Case> cases = {
      {3, "{PgDn}", 9, 1},        // not on item 8
      {8, "{Down}", 9, 1},        {1, "{Up}", 0, 1},         {5, "{PgUp}", 0, 1},
      {9, "{Down}", 9, 1},        // already after the last: stays there
      {4, "{Home}", 1, 1},        {4, "{End}", 8, 1},        {4, "{Ctrl+PgUp}", 1, 1},
      {4, "{Ctrl+PgDn}", 8, 1},   {4, "{Ctrl+Home}", 4, 0},  {4, "{Ctrl+End}", 4, 0},
      {2, "{PgDn}{PgUp}", 0, 2},  {4, "{Ins}", 4, 0},        {0, "{Up}", 0, 1},
  };
  std::string keys;
  for (const Case& c : cases) keys += std::string(c.keys) + "{Enter}";
  WithKeys(keys, [&] {
    SelectionMenu& menu = Menu(1, 1, 40, 6, 8);
    for (const Case& c : cases) {
      // Clears older events so the count below covers this run only.
      Events();
      const MenuOutcome out = menu.Execute(c.start);
      const V events = Events();
      EXPECT_EQ(out.item, c.item) << c.keys << " from " << c.start;
      EXPECT_EQ(out.text, c.item >= 1 && c.item <= 8 ? "item " + std::to_string(c.item) : "") << c.keys;
      EXPECT_EQ(std::count(events.begin(), events.end(), "beep"), c.beeps) << c.keys << " from " << c.start;
    }
  });
}

// Five Downs from item 2 reach item 7; each key in restarters reopens the menu on its start item,
// and Enter then closes it on 2.
TEST_F(SelectionMenuTest, NavigationKeysOtherThanFunctionKeysStartTheMenuOver) {
  const V restarters = {"{Left}", "{Right}", "{Del}", "{Ctrl+F1}", "{Ctrl+Left}", "{Ctrl+Right}", "{Ctrl+F9}"};
  std::string keys;
  for (const std::string& k : restarters) keys += "{Down}{Down}{Down}{Down}{Down}" + k + "{Enter}";
  WithKeys(keys, [&] {
    SelectionMenu& menu = Menu(1, 1, 40, 6, 8);
    for (const std::string& k : restarters) {
      Events();
      const MenuOutcome out = menu.Execute(2);
      const V events = Events();
      EXPECT_EQ(out.item, 2) << k;
      EXPECT_EQ(out.key, "#13") << k;
      ASSERT_GE(events.size(), 3u) << k;
      // Item 2 is spoken again when the menu opens anew.
      EXPECT_EQ(events[events.size() - 3].rfind("menu 2 7 #0#", 0), 0u) << k << ": " << events[events.size() - 3];
      EXPECT_EQ(events[events.size() - 2], "say item 2") << k;
      EXPECT_EQ(events[events.size() - 1], "menu 2 2 #13") << k;
    }
  });
}

// Without a start, a new menu begins at item 1 and later runs reuse the last start given. That is
// 5, not item 6 where the user left. Create resets this.
TEST_F(SelectionMenuTest, StartNumberComesFromTheScriptOrStays) {
  WithKeys("{Enter}{Down}{Enter}{Enter}{Enter}{Enter}", [&] {
    SelectionMenu& menu = Menu(1, 1, 40, 6, 8);
    EXPECT_EQ(menu.Execute(std::nullopt).item, 1);  // a new menu starts on item 1
    EXPECT_EQ(menu.Execute(5).item, 6);
    Events();
    EXPECT_EQ(menu.Execute(std::nullopt).item, 5);  // not where the user was
    EXPECT_EQ(Events(), (V{"say item 5", "menu 5 5 #13"}));
    // A negative start becomes 1 and is stored as the new start number.
    EXPECT_EQ(menu.Execute(-3).item, 1);
    EXPECT_EQ(menu.StartNumber(), 1);
    menu.Create(1, 1, 40, 6);
    menu.Add("novo");
    EXPECT_EQ(menu.Execute(std::nullopt).item, 1);
  });
}

// An empty menu still returns item 1 with empty text; a start beyond the items is returned as
// given.
TEST_F(SelectionMenuTest, EmptyMenuAndStartBeyondTheLastItem) {
  WithKeys("{Enter}{Enter}{Down}{Enter}{Home}{Enter}{Enter}", [&] {
    SelectionMenu& menu = Menu(3, 2, 20, 5, 0);
    MenuOutcome out = menu.Execute(std::nullopt);
    EXPECT_EQ(out.item, 1);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(menu.Execute(3).item, 3);
    Events();
    EXPECT_EQ(menu.Execute(1).item, 1);  // Down: after the last of none
    // Down from item 1 of no items beeps once, and nothing is spoken.
    EXPECT_EQ(Events(), (V{"beep", "menu 1 1 #13"}));
    EXPECT_EQ(menu.Execute(1).item, 1);  // Home in an empty menu also beeps
    EXPECT_EQ(Events(), (V{"beep", "beep", "menu 1 1 #13"}));

    // Four rows, three items, start 5: the window scrolls to where item 5 would be.
    Menu(3, 2, 20, 5, 3);
    out = menu.Execute(5);
    EXPECT_EQ(out.item, 5);
    EXPECT_EQ(out.text, "");
    // Item 5 does not exist, so nothing is spoken.
    EXPECT_EQ(Events(), (V{"menu 5 5 #13"}));  // nothing to speak
    EXPECT_EQ(ConsoleRowText(2), "  item 2");
    EXPECT_EQ(ConsoleRowText(3), "  item 3");
    // No cell of the window is highlighted while the current position is not an item.
    for (int row = 2; row <= 5; ++row)
      for (int col = 3; col <= 20; ++col) EXPECT_NE(Foreground(col, row), 14) << col << "," << row;
  });
}

TEST_F(SelectionMenuTest, DrawsSpeaksAndScrolls) {
  WithKeys("{Down}{Down}{Down}{Down}{Down}{Down}{Enter}", [&] {
    // Text outside the window must survive.
    for (int row = 1; row <= 8; ++row) {
      ConsoleGoTo(1, row);
      ConsoleWrite("abcdefghijklmnopqrstuvwxyz", 26);
    }
    ConsoleSetTextColour(11);
    // Saved so the test can check that the menu restores the console colour.
    const uint8_t attribute = ConsoleTextAttribute();
    // The window spans columns 5 to 14 and rows 2 to 7: ten cells wide, six items tall.
    SelectionMenu& menu = Menu(5, 2, 14, 7, 6);
    menu.Add("setimo item bem comprido");
    menu.Add("a\tb");
    Events();
    const MenuOutcome out = menu.Execute(1);
    EXPECT_EQ(out.item, 7);
    EXPECT_EQ(out.text, "setimo item bem comprido");
    // The item shown on opening is spoken, then every item reached.
    EXPECT_EQ(Events(), (V{"say item 1", "say item 2", "say item 3", "say item 4", "say item 5", "say item 6",
                           "say setimo item bem comprido", "menu 1 7 #13"}));
    // Walking to item 7 scrolled one row; the long item is cut to the width.
    const V rows = {"abcdefghijklmnopqrstuvwxyz", "abcditem 2    opqrstuvwxyz", "abcditem 3    opqrstuvwxyz",
                    "abcditem 4    opqrstuvwxyz", "abcditem 5    opqrstuvwxyz", "abcditem 6    opqrstuvwxyz",
                    "abcdsetimo iteopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"};
    for (int row = 1; row <= 8; ++row) EXPECT_EQ(ConsoleRowText(row), rows[row - 1]) << row;
    for (int col = 5; col <= 14; ++col) {
      EXPECT_EQ(Foreground(col, 7), 14) << col;
      // Row 7 holds the current item in colour 14; the others keep colour 11, set before the menu.
      EXPECT_EQ(Foreground(col, 6), 11) << col;
    }
    EXPECT_EQ(ConsoleTextAttribute(), attribute);
    // The cursor rests at the window's left column on the current item's row.
    EXPECT_EQ(ConsoleColumn(), 5);
    EXPECT_EQ(ConsoleRow(), 7);

    // Terminate blanks the window with spaces, leaves text outside it, puts the cursor at the
    // window's top-left and empties the menu.
    menu.Terminate();
    EXPECT_EQ(ConsoleRowText(1), "abcdefghijklmnopqrstuvwxyz");
    for (int row = 2; row <= 7; ++row) EXPECT_EQ(ConsoleRowText(row), "abcd          opqrstuvwxyz") << row;
    EXPECT_EQ(ConsoleColumn(), 5);
    EXPECT_EQ(ConsoleRow(), 2);
    EXPECT_EQ(menu.Count(), 0);
  });
}

TEST_F(SelectionMenuTest, MarksAreColouredAndBeepedButNotReported) {
  WithKeys(" {Down}{Up}+{Down}-{Down}*{Down}/{Down}{Enter}", [&] {
    SelectionMenu& menu = Menu(1, 1, 30, 8, 6);
    Events();
    const MenuOutcome out = menu.Execute(1);
    EXPECT_EQ(out.item, 5);
    EXPECT_EQ(out.key, "#13");
    EXPECT_EQ(Events(), (V{"say item 1", "beep", "say item 1",  // space marks and keeps the menu open
                           "say item 2", "beep", "say item 1",  // a marked item beeps before it speaks
                           "beep", "say item 1",                // "+" on a marked item: still marked
                           "say item 2", "say item 2",          // "-" on an unmarked one
                           "say item 3", "beep", "say item 3",  // "*" marks every item
                           "beep", "say item 4", "say item 4",  // "/" clears them all
                           "say item 5", "menu 1 5 #13"}));
    // The final "/" cleared every mark, so none remain after the run.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(menu.Marked(i)) << i;
  });
  WithKeys(" {Down}{Down}{Enter}", [&] {
    SelectionMenu& menu = Menu(1, 1, 30, 8, 6);
    menu.Execute(1);
    EXPECT_TRUE(menu.Marked(0));
    // Marked items show colour 2, and unmarked ones keep the console colour.
    EXPECT_EQ(Foreground(1, 1), 2);   // marked
    EXPECT_EQ(Foreground(1, 3), 14);  // current
    EXPECT_EQ(Foreground(1, 2), ConsoleTextAttribute() & 0x0F);
  });
  // Shift+Down beeps as it marks the item it leaves; the item it reaches is marked and so beeps
  // before it is spoken.
  WithKeys("{Shift+Down}{Enter}", [&] {
    SelectionMenu& menu = Menu(1, 1, 30, 8, 3);
    Events();
    menu.Execute(1);
    EXPECT_EQ(Events(), (V{"say item 1", "beep", "beep", "say item 2", "menu 1 2 #13"}));
  });
}

// The marked string has one flag per item 1 to 8. From 2, two Shift+Downs mark 2 and 3 as they are
// left and 4 as it is reached: "01110000". From 3, Shift+Up unmarks 3, giving "01000000". From 9,
// a position that is no item, Shift+End moves to 8 without marking.
TEST_F(SelectionMenuTest, ShiftKeysMarkAndUnmarkRanges) {
  struct Case {
    int start;
    const char* keys;
    std::string marked;  // flags of items 1..8 after the run
    int item;
  };
  const std::vector<Case> cases = {
      {2, "{Shift+Down}{Shift+Down}", "01110000", 4},
      {2, "{Shift+Down}{Shift+Up}", "01000000", 2},  // Up unmarks the item it leaves
      {4, "{Shift+End}", "00011111", 8},
      {4, "{Shift+Ctrl+Home}", "11110000", 1},
      {8, "{Shift+Down}", "00000001", 9},
      {0, "*{Down}{Down}{Down}{Shift+Home}", "00001111", 1},
      {0, "*{Down}{Down}{Down}{Down}{Down}{Shift+Ctrl+End}", "11111000", 8},
      {0, "*{Down}{Down}{Down}{Shift+PgUp}", "11111111", 0},  // paging ignores Shift
      {9, "{Shift+End}", "00000000", 8},                      // ranges need a real item
  };
  std::string keys;
  for (const Case& c : cases) keys += std::string(c.keys) + "{Enter}";
  WithKeys(keys, [&] {
    for (const Case& c : cases) {
      // Re-created for each case so marks do not carry over.
      SelectionMenu& menu = Menu(1, 1, 30, 10, 8);
      const MenuOutcome out = menu.Execute(c.start);
      std::string marked;
      for (int i = 0; i < 8; ++i) marked += menu.Marked(i) ? '1' : '0';
      EXPECT_EQ(marked, c.marked) << c.keys << " from " << c.start;
      EXPECT_EQ(out.item, c.item) << c.keys << " from " << c.start;
    }
  });
}

TEST_F(SelectionMenuTest, ScreenReviewOpensAndTheMenuStays) {
  // Ctrl+Alt+F9 opens screen review and Esc leaves it; the menu stays on item 2 until Enter.
  WithKeys("{Down}{Ctrl+Alt+F9}{Esc}{Enter}", [&] {
    SelectionMenu& menu = Menu(1, 1, 30, 8, 6);
    const MenuOutcome out = menu.Execute(1);
    EXPECT_EQ(out.item, 2);
    EXPECT_EQ(out.key, "#13");
  });
}

// Random keys in windows of random places and sizes, some reaching past the grid: every run must
// end on its closing key, keep the grid's rows outside the window untouched and not crash.
TEST_F(SelectionMenuTest, RandomKeysAlwaysEnd) {
  // A fixed seed makes any failing round repeat.
  std::mt19937 rng(20261212);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const V keys = {"{Down}",       "{Up}",        "{PgUp}",        "{PgDn}",        "{Home}",         "{End}",
                  "{Ctrl+Home}",  "{Ctrl+End}",  "{Ctrl+PgUp}",   "{Ctrl+PgDn}",   "{Shift+Down}",   "{Shift+Up}",
                  "{Shift+Home}", "{Shift+End}", "{Shift+PgDn}",  "{Shift+Ctrl+Home}", "{Shift+Ctrl+End}", "{Ins}",
                  "{Left}",       "{Right}",     "{Del}",         "{Ctrl+F3}",     "{Ctrl+Left}",    " ",
                  "+",            "-",           "*",             "/",             "{Ctrl+Alt+F9}{Esc}"};
  const V closers = {"{Enter}", "{Esc}", "x", "{F2}", "{F11}"};  // F10 alone belongs to the window
  struct Round {
    int left, top, right, bottom, count, start;
    std::string closer;
  };
  std::vector<Round> rounds;
  std::string script;
  for (int r = 0; r < 60; ++r) {
    // Left runs from -5 to 84, top from -3 to 26 and start from -2 to 32. Count runs from 0 to 29,
    // with pick(1), always 0, in every seventh round. Right and bottom may fall before left and
    // top, giving inverted windows.
    Round round{pick(90) - 5, pick(30) - 3, 0, 0, pick(r % 7 == 0 ? 1 : 30), pick(35) - 2, closers[pick(5)]};
    round.right = round.left + pick(100) - 5;
    round.bottom = round.top + pick(30) - 3;
    // Up to 39 keys per round, none of them a closer. Screen review's Esc is consumed by review,
    // so the menu stays open until the round's closer.
    for (int k = pick(40); k > 0; --k) script += keys[static_cast<size_t>(pick(static_cast<int>(keys.size())))];
    script += round.closer;
    rounds.push_back(round);
  }
  WithKeys(script, [&] {
    for (size_t r = 0; r < rounds.size(); ++r) {
      const Round& c = rounds[r];
      ConsoleClear();
      for (int row = 1; row <= kConsoleRows; ++row) {
        ConsoleGoTo(1, row);
        const std::string mark = "linha " + std::to_string(row);
        ConsoleWrite(mark.data(), mark.size());
      }
      SelectionMenu& menu = Menu(c.left, c.top, c.right, c.bottom, c.count);
      const MenuOutcome out = menu.Execute(c.start);
      // The expected text uses the same character and scan code the closer sends; only F2 and F11
      // have a nonzero scan code.
      EXPECT_EQ(out.key, MenuKeyText(c.closer == "{Enter}"  ? 13
                                     : c.closer == "{Esc}"  ? 27
                                     : c.closer == "x"      ? 'x'
                                                            : 0,
                                     c.closer == "{F2}" ? 60 : c.closer == "{F11}" ? 69 : 0))
          << "round " << r;
      EXPECT_GE(out.item, 0) << "round " << r;
      // The item never exceeds count+1, or the start when that is larger and unchanged, and never
      // less than 1 for that bound.
      EXPECT_LE(out.item, std::max(c.count + 1, std::max(c.start, 1))) << "round " << r;
      EXPECT_GE(ConsoleRow(), 1);
      EXPECT_LE(ConsoleRow(), kConsoleRows);
      for (int row = 1; row <= kConsoleRows; ++row) {
        const std::string mark = "linha " + std::to_string(row);
        // Rows outside the window, and every row when right is below left, keep their text whole.
        // Inside the window, the row's label survives only when the window starts right of it.
        if (row < c.top || row > c.bottom || c.right < c.left) {
          EXPECT_EQ(ConsoleRowText(row), mark) << "round " << r << " row " << row;
        } else if (c.left > static_cast<int>(mark.size())) {
          EXPECT_EQ(ConsoleRowText(row).substr(0, mark.size()), mark) << "round " << r << " row " << row;
        }
      }
      // Terminate empties the shared menu before the next round re-creates it.
      menu.Terminate();
    }
  });
}

}  // namespace
}  // namespace tirel
