// Runs the line editor or the selection menu alone in the console, for the tmux tests, and
// writes what it returned to a file: the terminal itself is taken by the grid.
//   editor_driver editor|menu OUT
#include <cstdio>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/selection_menu.h"
#include "console/speech.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s editor|menu OUT\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode != "editor" && mode != "menu") {
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
  }
  tirel::ConsoleEnsureWindow();
  tirel::SpeechInit(0, "");
  // Written before ConsoleTerminate, which exits without unwinding.
  {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (mode == "editor") {
      std::string field;
      const int key = tirel::EditField(field, 10, 5, 40, 40, true);
      out << field << '\n' << key << '\n';
    } else {
      auto& menu = tirel::TheSelectionMenu();
      menu.Create(10, 3, 30, 7);
      for (const char* item : {"um", "dois", "tres", "quatro", "cinco"}) menu.Add(item);
      const tirel::MenuOutcome outcome = menu.Execute(1);
      out << outcome.item << '\n' << outcome.key << '\n' << outcome.text << '\n';
    }
  }
  tirel::ConsoleTerminate(0);
}
