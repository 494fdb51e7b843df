// The console: an 80 x 25 grid of Windows-1252 bytes and attributes, drawn by a front end.
// Positions taken and returned here are 1-based.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tirel {

namespace platform {
class Frontend;
}

constexpr int kConsoleColumns = 80;
constexpr int kConsoleRows = 25;

void ConsoleEnsureWindow();
void ConsoleWrite(const char* bytes, size_t count);
void ConsoleGoTo(int column, int row);
int ConsoleColumn();  // 81 after a full row
int ConsoleRow();
void ConsoleClear();
void ConsoleClearToEnd();
void ConsoleSetTextColour(int paletteNumber);
void ConsoleSetBackground(int paletteNumber);
uint8_t ConsoleTextAttribute();
uint8_t ConsoleCellCharacter(int column, int row);
uint8_t ConsoleCellAttribute(int column, int row);
void ConsoleSetTitle(const std::string& title);
std::string ConsoleTitle();
void ConsoleRestoreWindow();
// Takes the window off the desktop until ConsoleRestoreWindow (a terminal's window is left alone).
void ConsoleHideWindow();
// The console window's handle as other programs know it; never 0.
uint64_t ConsoleWindowHandle();
void ConsoleBeep();
// Reads the VIDEO settings again (done when the window is created).
void ConsoleReadSettings();
// The palette numbers a cell is drawn with (background * 16 + foreground), after the colour map.
uint8_t ConsoleDrawnColours(int column, int row);
// Row r (1-based) of the grid as text, trailing blanks removed.
std::string ConsoleRowText(int row);

struct DateParts {
  int year, month, day, dayOfWeek;  // dayOfWeek 0 = Sunday
};
struct TimeParts {
  int hour, minute, second, hundredths;
};
DateParts ConsoleDateParts();
TimeParts ConsoleTimeParts();

// Ends the program: gives the screen and keyboard back, writes TIREL_SCREEN, exits.
[[noreturn]] void ConsoleTerminate(int exitCode = 0);
// Work done first when the program ends, while the console still works (the speech engine
// closed). Hooks run once, in the order added.
void ConsoleAddEndHook(void (*hook)());
// Called with a row (0-based) each time it is drawn, and with the cursor's row after every
// cursor move (the Braille mirror follows both).
void ConsoleSetRowHook(void (*hook)(int row));
// Ends the program, as ConsoleTerminate with 128 + the signal, when SIGTERM, SIGHUP or SIGINT
// has asked it to; otherwise nothing.
void ConsoleEndIfAsked();

// The console's standard output and input: output is collected and handed to ConsoleWrite
// on each flush, followed by a key test; a line end is CR LF.
void ConsoleStreamWrite(std::string_view text);
void ConsoleStreamWriteLine(std::string_view text = {});
void ConsoleStreamFlush();
// A line of the plain line entry, without its CR LF.
std::string ConsoleStreamReadLine();

// For the keyboard module: the front end (opens the window first) and the caret.
platform::Frontend& ConsoleFrontend();
void ConsoleShowCaret(bool visible);

}  // namespace tirel
