#!/usr/bin/python3
"""The console's Portuguese grade-1 Braille translation ported to Python, line for line, as the
anchor of bench_braille: the same rules, math-bracket flag and cell tables, on the same screen.

  braille_translate.py SCREEN SCREENS          microseconds per screen, over SCREENS screens
  braille_translate.py --cells SCREEN SCREENS  the cells of SCREENS screens in a row, one row a
                                               line in hexadecimal, for comparison

SCREEN holds the rows (Windows-1252), one a line; each row becomes the cells of an 80-cell display."""
import sys
import time

CELLS = 80

UPPER_DIGIT = b"jabcdefghi"
LOWERED_DIGIT = b'},;:/?!="*'

E = bytes([128]) + b"e"  # € e
TIMES = bytes([215])  # ×
DIVIDE = bytes([247])  # ÷
LETTER_DIVIDE = b"~" + DIVIDE


def is_lower_letter(c):
    return 97 <= c <= 122 or c >= 224


def is_upper_letter(c):
    return 65 <= c <= 90 or 192 <= c <= 223


def is_digit(c):
    return 48 <= c <= 57


# The bytes a backquote turns into a math sign; the backslash has a sign below but is not one.
MATH_SYMBOLS = frozenset(b"\"%'()*+-./:=EOX[]^_`eox{}" + bytes([247]))

MATH_SIGNS = {
    ord('"'): bytes([252, 252]),  # ü ü
    ord("%"): b"_}}",
    ord("'"): bytes([252]),  # ü
    ord("("): bytes([234]),  # ê
    ord(")"): bytes([227]),  # ã
    ord("*"): TIMES, ord("x"): TIMES, ord("X"): TIMES,
    ord("+"): b"+",
    ord("-"): b"-",
    ord("."): b".",
    ord("="): b"=",
    ord("/"): DIVIDE, ord(":"): DIVIDE,
    ord("E"): E, ord("e"): E,
    ord("O"): bytes([176]), ord("o"): bytes([176]),  # °
    ord("["): bytes([225]),  # á
    ord("]"): bytes([250]),  # ú
    ord("\\"): bytes([226]),  # â
    ord("^"): bytes([229]),  # å
    ord("_"): LETTER_DIVIDE, 247: LETTER_DIVIDE,
    ord("{"): b"~l",
    ord("}"): b"_,",
}  # the backquote itself: nothing

SYMBOLS = {
    ord("%"): b"_}",
    ord("("): b"(.",
    ord(")"): b"\\)",
    ord("/"): b"\\,",
    ord("["): b"[.",
    ord("\\"): b"~.",
    ord("]"): b"\\]",
    128: E,
    133: b"...",
    137: b"_}}",
    145: b'$"', 146: b'$"',
    149: bytes([245]) + b"o",  # õ o
    150: b"--", 151: b"--", 173: b"--",
    156: b"oe",
    167: b"ss",
    171: b'\\"', 187: b'\\"',
    178: bytes([229]) + b"#b",  # å # b
    179: bytes([229]) + b"#c",
    185: bytes([229]) + b"#a",
    188: b"#,d",
    189: b"#,b",
    190: b"#:d",
    223: bytes([172]) + b"b",  # ¬ b
    230: b"ae",
}  # every other byte: itself

math_bracket = False


def append_symbol(r, c):
    s = SYMBOLS.get(c)
    if s is None:
        r.append(c)
    else:
        r += s


class Translator:
    def __init__(self, s):
        self.s = s
        self.n = len(s)
        self.i = 0
        self.r = bytearray()
        self.closing = [0, 0]
        self.closing_known = [False, False]

    def run(self):
        while self.i < self.n:
            self.step()
        return bytes(self.r)

    def digit_at(self, p):
        return p < self.n and is_digit(self.s[p])

    def byte_at(self, p, c):
        return p < self.n and self.s[p] == c

    def step(self):
        global math_bracket
        s, i, r = self.s, self.i, self.r
        c = s[i]
        if is_lower_letter(c):
            return self.lower_word()
        if is_upper_letter(c) and c != 215 and c != 223:
            return self.capital()
        if is_digit(c):
            return self.number()
        if (c == 40 or c == 91) and self.digit_at(i + 1):
            return self.opening_before_digit(c)
        if (c == 41 or c == 93) and i >= 1 and is_digit(s[i - 1]) and not math_bracket:
            r.append(227 if c == 41 else 250)  # ã, ú
            math_bracket = False
            self.i += 1
            return
        if c == 96 and self.digit_at(i + 1):
            return self.fraction()
        if c == 96 and i + 1 < self.n and s[i + 1] in MATH_SYMBOLS:
            r += MATH_SIGNS.get(s[i + 1], b"")
            self.i += 2
            return
        if c == 46:
            r.append(46)
        elif c == 34 or c == 147 or c == 148:
            r.append(34)
        else:
            self.symbol(c)
        self.i += 1

    def lower_word(self):
        s, r = self.s, self.r
        r.append(s[self.i])
        self.i += 1
        while self.i < self.n and (is_lower_letter(s[self.i]) or s[self.i] == 45):
            r.append(s[self.i])
            self.i += 1

    def capital(self):
        s, r = self.s, self.r
        if not (self.i + 1 < self.n and is_upper_letter(s[self.i + 1])):
            r.append(123)
            r.append(s[self.i] + 32)
            self.i += 1
            return
        r += b"{{"
        while self.i < self.n and is_upper_letter(s[self.i]):
            r.append(s[self.i] + 32)
            self.i += 1
        if self.i < self.n and is_lower_letter(s[self.i]):
            r.append(126)

    def opening_before_digit(self, c):
        global math_bracket
        math_bracket = False
        rest = self.i + 1
        p = self.first_from(0 if c == 40 else 1, rest)
        if p != -1 and p != rest and is_digit(self.s[p - 1]):
            self.r.append(234 if c == 40 else 225)  # ê, á
        else:
            math_bracket = True
            self.symbol(c)
        self.i += 1

    def first_from(self, kind, start):
        found = self.closing[kind]
        if not self.closing_known[kind] or (found != -1 and found < start):
            found = self.s.find(b")" if kind == 0 else b"]", start)
            self.closing[kind] = found
            self.closing_known[kind] = True
        return found

    def symbol(self, c):
        global math_bracket
        append_symbol(self.r, c)
        if c == 40:
            math_bracket = True
        if c == 41:
            math_bracket = False

    def fraction(self):
        s, r = self.s, self.r
        r.append(35)
        self.i += 1
        while self.digit_at(self.i):
            r.append(LOWERED_DIGIT[s[self.i] - 48])
            self.i += 1
        if self.byte_at(self.i, 47):
            self.i += 1
            while self.digit_at(self.i):
                r.append(s[self.i])
                self.i += 1

    def ordinal_at(self, p):
        """The ordinal letters after the digits ending before p, and the bytes they take."""
        if p >= self.n:
            return b"", 0
        c = self.s[p]
        if c == 170:
            return b"a", 1
        if c == 186:
            return b"o", 1
        if c != 97 and c != 111:
            return b"", 0
        letter = b"a" if c == 97 else b"o"
        if self.byte_at(p + 1, 46):
            return letter, 2
        if self.byte_at(p + 1, 115) and self.byte_at(p + 2, 46):
            return (b"as" if c == 97 else b"os"), 3
        return b"", 0

    def number(self):
        s, r = self.s, self.r
        r.append(35)
        end = self.i
        while self.digit_at(end):
            end += 1
        letters, length = self.ordinal_at(end)
        if length:
            for k in range(self.i, end):
                r.append(LOWERED_DIGIT[s[k] - 48])
            r += letters
            self.i = end + length
            return
        while self.i < self.n:
            c = s[self.i]
            if is_digit(c):
                r.append(UPPER_DIGIT[c - 48])
            elif c == 36 or c == 44:
                r.append(c)
            elif c == 46:
                r.append(46)
                if self.digit_at(self.i + 1):
                    before = after = 0
                    while before < self.i and is_digit(s[self.i - 1 - before]):
                        before += 1
                    while self.digit_at(self.i + 1 + after):
                        after += 1
                    if before < 3 and after < 3:
                        r.append(35)
            elif 97 <= c <= 106:
                r.append(126)
                return
            else:
                return
            self.i += 1


def make_cell_char_table():
    t = list(range(256))  # 127 and the unlisted bytes: themselves
    for b in range(32):
        t[b] = 0
    t[8] = ord(" ")
    t[15] = ord(".")

    def put(byte_values, chars):
        assert len(byte_values) == len(chars)
        for b, ch in zip(byte_values, chars.encode("latin-1")):
            t[b] = ch

    put(b'!"$()*+,./', "68;<>961'4")
    put(b"0123456789", "jabcdefghi")
    put(b":;<=>?@", "32{7o5:")
    put(b"[\\]^`", "(,)`,")
    put(b"{|}~", '._0"')
    put(bytes([0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x88, 0x8A, 0x8B, 0x8D]), "@\\=*>$&<!}%")
    put(bytes([0x91, 0x92, 0x93, 0x94, 0x95, 0x97]), "88?[':")
    put(bytes([0xA0, 0xA1, 0xA2, 0xA3, 0xA6, 0xA8]), "(6+)_ ")
    put(bytes([0xAA, 0xAB, 0xAC, 0xB0, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBF]), "a8^0bc9aO85")
    put(bytes(range(0xC0, 0xD0)), "$(*3>*>&!=<$/'%]")
    put(bytes([0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC]), "}+?[[8)):\\")
    put(bytes(range(0xE0, 0xF0)), "$(*>>*>&!=<$//%}")
    put(bytes([0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFF]),
        "}++?[[4)):\\,4")
    return t


# North American Braille ASCII, 32-95, as dot numbers.
BRAILLE_ASCII_DOTS = [
    "", "2346", "5", "3456", "1246", "146", "12346", "3",  # space ! " # $ % & '
    "12356", "23456", "16", "346", "6", "36", "46", "34",  # ( ) * + , - . /
    "356", "2", "23", "25", "256", "26", "235", "2356",  # 0-7
    "236", "35", "156", "56", "126", "123456", "345", "1456",  # 8 9 : ; < = > ?
    "4", "1", "12", "14", "145", "15", "124", "1245",  # @ A-G
    "125", "24", "245", "13", "123", "134", "1345", "135",  # H-O
    "1234", "12345", "1235", "234", "2345", "136", "1236", "2456",  # P-W
    "1346", "13456", "1356", "246", "1256", "12456", "45", "456",  # X Y Z [ \ ] ^ _
]


def make_braille_ascii_cells():
    t = [0] * 128
    for c in range(32, 96):
        bits = 0
        for d in BRAILLE_ASCII_DOTS[c - 32]:
            bits |= 1 << (ord(d) - ord("1"))
        t[c] = bits
    for c in range(96, 127):
        t[c] = t[c - 32]
    t[127] = 63
    return t


CELL_CHAR_TABLE = make_cell_char_table()
BRAILLE_ASCII_CELLS = make_braille_ascii_cells()


def braille_dots(b):
    c = CELL_CHAR_TABLE[b]
    return BRAILLE_ASCII_CELLS[c] if c < 128 else 0


def braille_text_cells(text, cell_count):
    if cell_count <= 0:
        return []
    cells = [0] * cell_count
    for k in range(min(len(text), cell_count)):
        cells[k] = braille_dots(text[k])
    return cells


def braille_row_cells(row, cell_count):
    return braille_text_cells(Translator(row).run(), cell_count)


def translate_screens(rows, screens):
    global math_bracket
    math_bracket = False
    out = []
    for _ in range(screens):
        for row in rows:
            out.append(braille_row_cells(row, CELLS))
    return out


def main():
    args = sys.argv[1:]
    cells = args[:1] == ["--cells"]
    if cells:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[0], "rb") as f:
        rows = f.read().split(b"\n")
    if rows and rows[-1] == b"":
        rows.pop()
    screens = int(args[1])
    if cells:
        for row in translate_screens(rows, screens):
            print(bytes(row).hex())
        return
    start = time.perf_counter_ns()
    translate_screens(rows, screens)
    took = time.perf_counter_ns() - start
    print(f"{took / 1000 / screens:.3f}")


if __name__ == "__main__":
    main()
