/*
 * Drives the console line editor with scripted keystrokes and checks what it leaves behind: the
 * edited text, the code EditField returns for the key that ended it (13 for Enter, 27 for Esc in
 * the random rounds), the screen cells, and the trace of sounds, speech and launched programs.
 * Each test runs its body inside WithKeys with a key script, and the editor calls in that body
 * consume the keys in order. Events drains the trace into "kind detail" strings. EventsOf brackets
 * a single reference call such as SpeakCharacter, so a test can build the exact sequence the
 * editor should produce. ShellOpenTest checks program launching on its own, and the last test
 * replays 120 random rounds against fixed invariants.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/clipboard.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "system/open.h"
#include "test_env.h"
#include "typed_keys.h"

namespace tirel {
namespace {

using V = std::vector<std::string>;

class LineEditorTest : public test::TypedKeysTest {
 protected:
  // Trace events since the last call, of the kinds "sound" (letters-directory names without
  // path and extension), "say" and "exec", as "kind detail".
  V Events() {
    // Marker that precedes the file name of a letter sound in traced paths; everything up to and
    // including it is cut, so only the bare sound name is compared.
    const std::string letters = "\\\\som\\\\letras\\\\";
    V out;
    for (auto [kind, d] : TraceEvents()) {
      if (kind == "sound") {
        // Uses rfind, so the name is taken after the last marker; paths without the marker keep
        // their full text.
        if (size_t at = d.rfind(letters); at != std::string::npos) d = d.substr(at + letters.size());
        // Drops a ".wav" suffix only when a name precedes it, e.g. "beep-short.wav" becomes
        // "beep-short", while a bare ".wav" is kept.
        if (d.size() > 4 && d.substr(d.size() - 4) == ".wav") d.resize(d.size() - 4);
      } else if (kind != "say" && kind != "exec") {
        // Any other trace kind is ignored, so tests compare only cues, speech and launches.
        continue;
      }
      out.push_back(kind + " " + d);
    }
    return out;
  }
  // What an action alone leaves in the trace.
  V EventsOf(const std::function<void()>& action) {
    // The first drain throws away what earlier steps left, so the second returns only what the
    // action added.
    Events();
    action();
    return Events();
  }
  static long Count(const V& events, const std::string& e) { return std::count(events.begin(), events.end(), e); }

};

TEST_F(LineEditorTest, FirstKeyOnAPrefilledField) {
  // Typing replaces the whole value, announced by two clicks.
  WithKeys("x{Enter}", [&] {
    // Reference sequence for speaking "x" outside the editor, taken before EditField so it does
    // not mix with the editor's own events.
    const V letterX = EventsOf([] { SpeakCharacter('x'); });
    std::string field = "casa";
    // Field at column 1, row 1, with length and width 20 and editing allowed; 13 is the code for
    // the Enter that ends the script.
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    EXPECT_EQ(field, "x");
    // Expected trace: the two clicks that announce the replacement, then exactly what speaking "x"
    // produces.
    V expected = {"sound beep-short", "sound beep-short"};
    expected.insert(expected.end(), letterX.begin(), letterX.end());
    EXPECT_EQ(Events(), expected);
  });
  // A move first keeps the text and speaks the character passed over.
  WithKeys("{Right}{Enter}", [&] {
    const V letterC = EventsOf([] { SpeakCharacter('c'); });
    std::string field = "casa";
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    EXPECT_EQ(field, "casa");
    // No clicks here: the whole trace equals speaking the passed-over "c".
    EXPECT_EQ(Events(), letterC);
  });
  // A control key first only clicks; typing after it inserts.
  WithKeys("{Ctrl+e}x{Enter}{Enter}", [&] {
    std::string field = "casa";
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    // Ctrl+e leaves the caret at the start, so "x" goes in front of the old value instead of
    // replacing it.
    EXPECT_EQ(field, "xcasa");
    // Only the control key's two clicks; inserting "x" adds none.
    EXPECT_EQ(Count(Events(), "sound beep-short"), 2);
    field.clear();
    // The second Enter in the script ends this call; with an empty starting value there is nothing
    // to replace.
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    EXPECT_EQ(field, "");
  });
}

TEST_F(LineEditorTest, EndingKeysKeepTheTextAndTheGrid) {
  const struct {
    const char* key;
    int result;
  } cases[] = {
      {"{Up}", 72}, {"{F2}", 60}, {"{PgDn}", 81}, {"{Ctrl+F9}", 102}, {"{Tab}", 9}, {"{Ctrl+Enter}", 10}, {"{Ctrl+b}", 2},
  };
  for (const auto& c : cases) {
    WithKeys(std::string("ab") + c.key, [&] {
      std::string field;
      // Field starts at column 5 of row 2; each key gives its own code, e.g. 9 for Tab and 10 for
      // Ctrl+Enter.
      EXPECT_EQ(EditField(field, 5, 2, 20, 20, true), c.result);
      EXPECT_EQ(field, "ab");
      // Four blanks fill columns 1 to 4, then the text; the caret is back at the field's first
      // column.
      EXPECT_EQ(ConsoleRowText(2), "    ab");
      EXPECT_EQ(ConsoleColumn(), 5);
    });
  }
}

TEST_F(LineEditorTest, EscInReadLineBlanksTheLine) {
  WithKeys("abc{Esc}abc{Enter}", [&] {
    ConsoleGoTo(1, 3);
    ConsoleWrite("Nome: ", 6);
    // Esc returns an empty string and erases the typed "abc" but not the prompt; the expected row
    // shows no trailing blank.
    EXPECT_EQ(ReadLineEdited(), "");
    EXPECT_EQ(ConsoleRowText(3), "Nome:");
    // After Esc the cursor moves to column 1 of the next row, where the second call reads "abc"
    // and again leaves the cursor a row below.
    EXPECT_EQ(ConsoleRow(), 4);
    EXPECT_EQ(ConsoleColumn(), 1);
    EXPECT_EQ(ReadLineEdited(), "abc");
    EXPECT_EQ(ConsoleRowText(4), "abc");
    EXPECT_EQ(ConsoleRow(), 5);
  });
}

TEST_F(LineEditorTest, LimitsGiveTheBoundaryBeep) {
  WithKeys("abcd{Enter}", [&] {
    std::string field;
    // Maximum length 3: the fourth letter is refused, and its boundary beep is the last event.
    EXPECT_EQ(EditField(field, 1, 1, 3, 3, true), 13);
    EXPECT_EQ(field, "abc");
    V events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "sound beep-boundary");
  });
  // With "ab" and the caret at the start, Backspace, Left and Ctrl+Left have nowhere to go, and
  // End then Right tries to pass the end of the two-character field; each beeps exactly once and
  // changes nothing.
  for (const char* key : {"{Backspace}", "{Left}", "{Ctrl+Left}", "{End}{Right}"}) {
    WithKeys(std::string(key) + "{Enter}", [&] {
      std::string field = "ab";
      EXPECT_EQ(EditField(field, 1, 1, 2, 2, true), 13);
      EXPECT_EQ(field, "ab");
      const V events = Events();
      EXPECT_EQ(Count(events, "sound beep-boundary"), 1);
      EXPECT_EQ(events.back(), "sound beep-boundary");
    });
  }
}

TEST_F(LineEditorTest, CtrlBackspaceRemovesTheWordBeforeTheCaret) {
  // Ctrl+Left lands on "tres", Left after "dois".
  WithKeys("um dois tres{Ctrl+Left}{Left}{Ctrl+Backspace}{Enter}", [&] {
    std::string field;
    EXPECT_EQ(EditField(field, 1, 1, 40, 40, true), 13);
    // "dois" goes together with one of the blanks around it, and a single _DEL cue sounds.
    EXPECT_EQ(field, "um tres");
    EXPECT_EQ(Count(Events(), "sound _DEL"), 1);
  });
  WithKeys("{End}{Ctrl+Backspace}{Enter}", [&] {
    std::string field = "um dois";
    EXPECT_EQ(EditField(field, 1, 1, 40, 40, true), 13);
    // At the end of "um dois" the last word goes, and no blank is left behind.
    EXPECT_EQ(field, "um");
  });
}

TEST_F(LineEditorTest, WordReadingSpellsAbbreviationsAndSpeaksNumbers) {
  WithKeys("{F1}{Ctrl+k}{F1}{Ctrl+k}{F1}{Ctrl+k}{Enter}", [&] {
    // Expected trace: F1 spells the first word "XML", then Ctrl+k and F1 alternate: 6 after XML,
    // "42" spoken as a number, 9 after it, a boundary beep for the F1 that finds no further word,
    // and 9 again; 6 and 9 are the columns just past each word.
    V expected = EventsOf([] { SpellText("XML"); });
    auto said = [&](const char* text) {
      const V e = EventsOf([&] { Speak(text); });
      expected.insert(expected.end(), e.begin(), e.end());
    };
    said("6");
    said("42");
    said("9");
    expected.push_back("sound beep-boundary");
    said("9");
    std::string field = "  XML 42";
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    // Reading words never changes the text.
    EXPECT_EQ(field, "  XML 42");
    EXPECT_EQ(Events(), expected);
  });
}

TEST_F(LineEditorTest, ShiftSelectionDeletedWithOneCue) {
  WithKeys("{Shift+Right}{Shift+Right}{Shift+Right}{Del}{Enter}", [&] {
    std::string field = "abcdef";
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    // Three Shift+Right select "abc"; Del removes the selection as one deletion with a single _DEL
    // cue.
    EXPECT_EQ(field, "def");
    EXPECT_EQ(Count(Events(), "sound _DEL"), 1);
  });
  // The selection is drawn on dark grey while it lasts; the end draws the caller's colours.
  WithKeys("{Shift+Right}{Shift+Right}{Enter}", [&] {
    // Static so the captureless hook can reach it; the hook records the background of cells 1 to 4
    // of row 1 on every pump.
    static std::vector<int> backgrounds;
    ConsoleAddPumpHook([] {
      // The high four bits of a cell attribute are its background colour.
      for (int c = 1; c <= 4; ++c) backgrounds.push_back(ConsoleCellAttribute(c, 1) >> 4);
    });
    // The caller's background 1 is the value every cell must show again once editing ends.
    ConsoleSetBackground(1);
    std::string field = "abcd";
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
    // At least three pumps, twelve samples, happen before the editor returns.
    ASSERT_GE(backgrounds.size(), 12u);
    // At the wait for Enter: two cells selected.
    EXPECT_EQ(std::vector<int>(backgrounds.end() - 4, backgrounds.end()), (std::vector<int>{8, 8, 1, 1}));
    // After Enter the highlight is gone, and all four cells are back on background 1.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(ConsoleCellAttribute(c, 1) >> 4, 1);
  });
}

TEST_F(LineEditorTest, CopyAndPaste) {
  const struct {
    const char* keys;
    const char* field;
    int maxLength;
    const char* clip;
  } copies[] = {
      {"{Ctrl+c}{Enter}", "abc", 10, "abc\r\n"},
      {"{Ctrl+c}{Enter}", "abc", 3, "abc\r\n"},
      {"{Ctrl+c}{Enter}", "", 5, "\r\n"},
      {"{Shift+Right}{Shift+Right}{Ctrl+Ins}{Enter}", "abcdef", 10, "ab"},
  };
  // Ctrl+c with no selection copies the whole value plus a CRLF, even when the value fills
  // maxLength or is empty; Ctrl+Ins with a selection copies just the selected "ab" with no line
  // end. The field is never changed.
  for (const auto& c : copies) {
    WithKeys(c.keys, [&] {
      std::string field = c.field;
      EXPECT_EQ(EditField(field, 1, 1, c.maxLength, c.maxLength, true), 13);
      EXPECT_EQ(ClipboardGet(100), c.clip);
      EXPECT_EQ(field, c.field);
    });
  }
  const struct {
    const char* keys;
    const char* clip;
    const char* field;
    int maxLength;
    const char* result;
    int clicks;
  } pastes[] = {
      // Only the first line goes in; pasting first replaces the value.
      {"{Ctrl+v}{Enter}", "um\r\ndois", "xyz", 20, "um", 2},
      {"{Ctrl+v}{Enter}", "um\ndois", "", 20, "um", 0},
      // The pasted text replaces a selection and stays selected.
      {"{Right}{Shift+Right}{Shift+Right}{Shift+Ins}{Del}{Enter}", "XY", "abcdef", 20, "adef", 0},
      {"{Right}{Shift+Right}{Shift+Right}{Shift+Ins}{Enter}", "XYZ", "abcdef", 20, "aXYZdef", 0},
      {"{End}{Ctrl+v}{Enter}", "123456", "ab", 4, "ab12", 0},
  };
  // A paste as the first key acts like typing: two clicks when it replaces a non-empty value, none
  // when the value is empty. Pasted text is cut to maxLength, e.g. only 4 - 2 = 2 characters of
  // "123456" fit after "ab".
  for (const auto& c : pastes) {
    WithKeys(c.keys, [&] {
      ClipboardPut(c.clip);
      // Drains whatever filling the clipboard traced, so the count below covers only editing.
      Events();
      std::string field = c.field;
      EXPECT_EQ(EditField(field, 1, 1, c.maxLength, c.maxLength, true), 13);
      EXPECT_EQ(field, c.result);
      EXPECT_EQ(Count(Events(), "sound beep-short"), c.clicks);
    });
  }
}

TEST_F(LineEditorTest, BlockOperationsAndCues) {
  const struct {
    const char* keys;
    const char* result;
    const char* cue;
  } cases[] = {
      {"{Right}{Right}{Ctrl+d}{Enter}", "ab", "sound _APFCPO"},
      {"{Right}{Right}{Ctrl+s}{Enter}", "cdef", "sound _APICPO"},
      {"{Ctrl+y}{Enter}", "", "sound _CPOAPA"},
      {"{Ctrl+y}z{Ctrl+u}{Enter}", "abcdef", "sound beep-boundary"},
      {"{Right}{Del}{Backspace}{Enter}", "cdef", "sound _DEL"},
  };
  // After two Rights the caret sits before "c": Ctrl+d deletes to the end, leaving "ab", and
  // Ctrl+s deletes what lies before it, leaving "cdef"; in the last case Del removes "b" and
  // Backspace removes "a". EXPECT_GE allows a cue to sound more than once.
  for (const auto& c : cases) {
    WithKeys(c.keys, [&] {
      std::string field = "abcdef";
      EXPECT_EQ(EditField(field, 1, 1, 20, 20, true), 13);
      EXPECT_EQ(field, c.result);
      EXPECT_GE(Count(Events(), c.cue), 1) << c.cue;
    });
  }
  // Without the editing flag the text cannot change.
  WithKeys("x{Ctrl+y}{Del}{Ctrl+Backspace}{Ctrl+v}{Enter}", [&] {
    std::string field = "abc";
    EXPECT_EQ(EditField(field, 1, 1, 20, 20, false), 13);
    EXPECT_EQ(field, "abc");
  });
}

TEST_F(LineEditorTest, EchoToggleWithCues) {
  WithKeys("{F4}a{F4}b{Enter}", [&] {
    // Echo must start on, so the first F4 turns it off (_FALDLG) and the second turns it back on
    // (_FALACI).
    ASSERT_TRUE(EchoTypedCharacters());
    V expected = EventsOf([] { SpeakCharacter('b'); });
    // Both cues come first; the only speech is for "b", typed after echo is back.
    expected.insert(expected.begin(), {"sound _FALDLG", "sound _FALACI"});
    std::string field;
    EditField(field, 1, 1, 10, 10, true);
    EXPECT_EQ(field, "ab");
    EXPECT_EQ(Events(), expected);  // "a" typed in silence
  });
}

TEST_F(LineEditorTest, AltKeys) {
  const struct {
    const char* keys;
    const char* field;
    const char* result;
    const char* event;
  } cases[] = {
      {"{Alt+Right}{Alt+Right}{Enter}", "a1", "a1", "sound _FON97"},
      // AltGr characters arrive as Alt+Q/W/E followed by the character.
      {"{Alt+q}@{Alt+e}\xE2\x82\xAC{Enter}", "", "@\x80", "sound _64"},
      {"{End}{Alt+1}{Alt+0}x{Enter}", "ab", "abx", "sound _120"},
  };
  // The cue names the inserted character's code: _64 for "@" and _120 for the "x" typed after
  // Alt+1, Alt+0. An AltGr character arriving as three UTF-8 bytes is stored as the single byte
  // 0x80.
  for (const auto& c : cases) {
    WithKeys(c.keys, [&] {
      std::string field = c.field;
      EXPECT_EQ(EditField(field, 1, 1, 10, 10, true), 13);
      EXPECT_EQ(field, c.result);
      EXPECT_EQ(Count(Events(), c.event), 1) << c.event;
    });
  }
}

TEST_F(LineEditorTest, ServiceKeysKeepEditing) {
  // Touch tones for digits, "#" and "*"; other characters are skipped.
  WithKeys("{Ctrl+\\}{Enter}", [&] {
    std::string field = "1#*,a9";
    EXPECT_EQ(EditField(field, 1, 1, 10, 10, true), 13);
    V tones;
    for (const std::string& e : Events())
      if (e.starts_with("sound dtmf_")) tones.push_back(e);
    // "*" plays as dtmf_X, while "," and "a" give no tone.
    EXPECT_EQ(tones, (V{"sound dtmf_1", "sound dtmf_#", "sound dtmf_X", "sound dtmf_9"}));
  });
  const struct {
    const char* keys;
    const char* cue;
  } cases[] = {
      {"{Ctrl+F4}2ab{Enter}", "sound _VELOC"},
      {"{Ctrl+F4}{Esc}ab{Enter}", "sound _VELOC"},
      {"{Ctrl+F11}ab{Enter}", nullptr},
      {"{F8}{Ctrl+F8}{Ctrl+F1}ab{Enter}", nullptr},
  };
  // Each service key leaves the field open. Ctrl+F4 takes the next key, whether "2" or Esc, for
  // itself, with one _VELOC cue, so only "ab" is typed. Cases without a cue check just the text.
  for (const auto& c : cases) {
    WithKeys(c.keys, [&] {
      std::string field;
      EXPECT_EQ(EditField(field, 1, 1, 10, 10, true), 13);
      EXPECT_EQ(field, "ab");
      if (c.cue) {
        EXPECT_EQ(Count(Events(), c.cue), 1);
      }
    });
  }
}

TEST_F(LineEditorTest, BatteryWithoutABattery) {
  std::error_code ec;
  // Skips on machines that report a battery, since the test expects the no-battery cue; a missing
  // directory sets ec and leaves the loop empty.
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/power_supply", ec))
    if (test::TempHome::ReadFile((e.path() / "type").string()).starts_with("Battery"))
      GTEST_SKIP() << "this machine has a battery";
  WithKeys("{Ctrl+F11}{Enter}", [&] {
    std::string field;
    EditField(field, 1, 1, 10, 10, true);
    EXPECT_EQ(Count(Events(), "sound _SEMBAT"), 1);
  });
}

TEST_F(LineEditorTest, LastRowFieldNeverReachesTheLastColumn) {
  WithKeys(std::string(60, 'a') + "{Enter}", [&] {
    ConsoleGoTo(1, 1);
    ConsoleWrite("topo", 4);
    std::string field;
    // Field at column 30 of the last row, maxLength 100, width 60: all sixty letters are kept, but
    // only the 50 cells from column 30 to 79 are drawn, so column 80 stays blank and the row is 29
    // blanks, then 50 letters.
    EXPECT_EQ(EditField(field, 30, 25, 100, 60, true), 13);
    EXPECT_EQ(field, std::string(60, 'a'));
    // Row 1 keeps its text, so editing on the last row does not scroll the screen.
    EXPECT_EQ(ConsoleRowText(1), "topo");
    EXPECT_EQ(ConsoleCellCharacter(80, 25), ' ');
    EXPECT_EQ(ConsoleRowText(25), std::string(29, ' ') + std::string(50, 'a'));
  });
}

TEST_F(LineEditorTest, F12OpensAnAddressWithTheBrowserSetting) {
  WithKeys("{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{F12}{Enter}", [&] {
    const std::string script = home_.dir() + "/browser";
    const std::string out = home_.dir() + "/opened";
    // The fake browser writes its argument to a temporary file and renames it, so the test never
    // reads a half-written file.
    test::TempHome::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    chmod(script.c_str(), 0755);
    // The user settings name the fake browser under PROG.HTM.
    test::TempHome::WriteFile(home_.UserIni(), "[TIREL]\nPROG.HTM=" + script + "\n");
    std::string field = "veja <www.exemplo.com.br>.";
    EXPECT_EQ(EditField(field, 1, 1, 40, 40, true), 13);
    EXPECT_EQ(Count(Events(), "exec " + script + " www.exemplo.com.br"), 1);
    // The program runs on its own; give it a while to leave its file.
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) usleep(10000);
    EXPECT_EQ(test::TempHome::ReadFile(out), "www.exemplo.com.br");
  });
  // A program named with its extension runs from the current directory.
  WithKeys("{F12}{Enter}", [&] {
    test::TempHome::WriteFile(home_.dir() + "/prog.exe", "#!/bin/sh\necho ok > ran.tmp && mv ran.tmp ran\n");
    chmod((home_.dir() + "/prog.exe").c_str(), 0755);
    // Changes directory so the bare name "prog.exe" is found in the home directory.
    ASSERT_EQ(chdir(home_.dir().c_str()), 0);
    std::string field = "prog.exe";
    EXPECT_EQ(EditField(field, 1, 1, 40, 40, true), 13);
    // Polls up to 1000 × 10 ms, ten seconds, for the launched program's file.
    for (int i = 0; i < 1000 && !std::filesystem::exists(home_.dir() + "/ran"); ++i) usleep(10000);
    EXPECT_EQ(test::TempHome::ReadFile(home_.dir() + "/ran"), "ok\n");
  });
  // Only marks around the caret: nothing to open.
  WithKeys("{Right}{Right}{Right}{F12}{Enter}", [&] {
    // The caret lands on the dots, which hold no address, so F12 ends with a boundary beep and
    // launches nothing.
    std::string field = "a ... b";
    EditField(field, 1, 1, 40, 40, true);
    const V events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "sound beep-boundary");
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("exec"); }));
  });
}

TEST(ShellOpenTest, StartsAnExecutableInTheCurrentDirectory) {
  test::TempHome home;
  const std::string script = home.dir() + "/prog";
  test::TempHome::WriteFile(script, "#!/bin/sh\necho \"$1\" > written\n");
  chmod(script.c_str(), 0755);
  const auto cwd = std::filesystem::current_path();
  // The script writes "written" into the current directory, so the test moves there and moves back
  // once the wait ends.
  std::filesystem::current_path(home.dir());
  ShellOpen(script, "ola");
  const std::string out = home.dir() + "/written";
  // Waits up to 500 × 10 ms, five seconds, for the file to get content.
  for (int i = 0; i < 500 && test::TempHome::ReadFile(out).empty(); ++i) usleep(10000);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(test::TempHome::ReadFile(out), "ola\n");
}

// Random keys that do not end editing, then Enter or Esc: the editor must end on that key, stay
// on its row and keep its field inside its limits.
TEST_F(LineEditorTest, RandomKeysStayInsideTheField) {
  // One round: field position, maximum length, display width, starting text, and the key (13 or
  // 27) that ends it.
  struct Round {
    int x, y, maxLength, width;
    std::string field;
    int last;
  };
  // Fixed seed, so every run replays the same rounds.
  std::mt19937 rng(20261212);
  // Returns a value from 0 to n - 1.
  auto pick = [&](size_t n) { return static_cast<int>(rng() % n); };
  // None of these keys ends editing, so each round lasts until its own Enter or Esc.
  const std::vector<std::string> keys = {
      "{Ctrl+a}", "{Ctrl+c}", "{Ctrl+d}", "{Ctrl+e}", "{Ctrl+g}", "{Ctrl+k}", "{Ctrl+l}", "{Ctrl+s}",
      "{Ctrl+u}", "{Ctrl+v}", "{Ctrl+y}", "{Ctrl+z}", "{Ctrl+\\}", "{Ctrl+Backspace}", "{Backspace}",
      "{F1}", "{F4}", "{F8}", "{Home}", "{End}", "{Left}", "{Right}", "{Del}", "{Ctrl+F1}", "{Ctrl+F8}",
      "{Ctrl+F11}", "{Ctrl+Left}", "{Ctrl+Right}", "{Ctrl+Ins}", "{Shift+Ins}", "{Shift+Left}",
      "{Shift+Right}", "{Shift+Home}", "{Shift+End}", "{Ctrl+Shift+Left}", "{Ctrl+Shift+Right}",
      "{Alt+Right}", "{Alt+3}", "{Alt+q}a", "{Alt+w}{{", "{Alt+e}\xC3\xA9", " ", " ", "{{", "1", "-",
  };
  std::string script;
  std::vector<Round> rounds;
  for (int r = 0; r < 120; ++r) {
    // Every tenth round draws maxLength up to 3000, past the 2048 cap checked below; the width may
    // be 0.
    Round round{1 + pick(kConsoleColumns), 1 + pick(kConsoleRows), 1 + pick(r % 10 == 0 ? 3000 : 40), pick(90),
                "", pick(2) ? 13 : 27};
    // The starting text may be up to nine characters longer than maxLength.
    for (int i = pick(static_cast<size_t>(round.maxLength) + 10); i > 0; --i)
      round.field += static_cast<char>(pick(3) ? 'a' + pick(26) : 32 + pick(224));
    for (int k = pick(60); k > 0; --k) {
      // Per key: a letter one time in three; otherwise, a quarter of the time, a byte from 0xC0 to
      // 0xFF converted with Cp1252ToUtf8 so the script holds UTF-8; the rest come from the key
      // list.
      if (pick(3) == 0)
        script += static_cast<char>('a' + pick(26));
      else if (pick(4) == 0)
        script += Cp1252ToUtf8(std::string(1, static_cast<char>(0xC0 + pick(64))));
      else
        script += keys[static_cast<size_t>(pick(keys.size()))];
    }
    // All rounds share one script; each EditField consumes keys up to its own ending key.
    script += round.last == 13 ? "{Enter}" : "{Esc}";
    rounds.push_back(round);
  }
  WithKeys(script, [&] {
    // Two lines on the clipboard, so pasting exercises the first-line cut.
    ClipboardPut("colado\ncom duas linhas");
    for (size_t r = 0; r < rounds.size(); ++r) {
      const Round& c = rounds[r];
      ConsoleClear();
      // Each row is labelled, so any stray write outside the field's row shows.
      for (int row = 1; row <= kConsoleRows; ++row) {
        ConsoleGoTo(1, row);
        const std::string mark = "linha " + std::to_string(row);
        ConsoleWrite(mark.data(), mark.size());
      }
      std::vector<std::string> before;
      for (int row = 1; row <= kConsoleRows; ++row) before.push_back(ConsoleRowText(row));
      std::string field = c.field;
      ASSERT_EQ(EditField(field, c.x, c.y, c.maxLength, c.width, true), c.last) << "round " << r;
      // The field never exceeds the smaller of maxLength and 2048, and never ends with a blank.
      EXPECT_LE(field.size(), static_cast<size_t>(std::min(c.maxLength, 2048)));
      EXPECT_TRUE(field.empty() || field.back() != ' ');
      // The editor leaves the cursor on its own row.
      EXPECT_EQ(ConsoleRow(), c.y);
      for (int row = 1; row <= kConsoleRows; ++row) {
        if (row != c.y) {
          EXPECT_EQ(ConsoleRowText(row), before[row - 1]) << "round " << r << " row " << row;
        }
      }
      // At most the seven columns left of the field are compared, e.g. x = 3 checks columns 1 and
      // 2.
      const size_t left = static_cast<size_t>(std::min(c.x - 1, 7));
      EXPECT_EQ(ConsoleRowText(c.y).substr(0, left), before[c.y - 1].substr(0, left)) << "round " << r;
      // A field on the last row must never write the last cell.
      if (c.y == kConsoleRows) {
        EXPECT_EQ(ConsoleCellCharacter(kConsoleColumns, c.y), ' ') << "round " << r;
      }
    }
  });
}

}  // namespace
}  // namespace tirel
