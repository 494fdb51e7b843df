/*
 * Evaluates a parenthesised integer expression by recursive descent. Evaluator reads one token
 * ahead: Advance scans the next token, Factor handles numbers, parentheses and unary minus, and
 * Level builds the "*"/"/" level and then the "+"/"-" level on top of it. ParseExpressionValue is
 * the only way in: it runs Parenthesised once and then uses End() to cut the consumed text off the
 * caller's rest.
 */
#include "interpreter/expression.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/speech.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

// Deeper nesting than any script writes; it keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 200;

enum class Tok { Number, Open, Close, Plus, Minus, Times, Divide, End, Invalid };

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 64-bit arithmetic that wraps instead of overflowing.
int64_t Add(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int64_t Neg(int64_t a) { return Sub(0, a); }
// Dividing by -1 is done as a wrapping negation because the minimum 64-bit value divided by -1 has
// no 64-bit result.
int64_t Div(int64_t a, int64_t b) { return b == -1 ? Neg(a) : a / b; }

class Evaluator {
 public:
  explicit Evaluator(std::string_view text) : text_(text) { Advance(); }

  // The whole "(" expression ")"; pos() is then just past the ")".
  std::optional<int64_t> Parenthesised() {
    if (tok_ != Tok::Open) return std::nullopt;
    Advance();
    auto value = Expression();
    if (!value || tok_ != Tok::Close) return std::nullopt;
    // This does not advance past ")". pos_ therefore stays just after it, and End() can cut
    // exactly there.
    return value;
  }
  size_t End() const { return pos_; }
  bool DividedByZero() const { return divisionByZero_; }

 private:
  // A digit run is read as a 32-bit number. "$" followed by letters and digits, or a single
  // character, is looked up as a variable. An unknown name is tested as a default TextNumber, and
  // whatever is not a number makes the token Invalid.
  void Advance() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ == text_.size()) {
      tok_ = Tok::End;
      return;
    }
    char c = text_[pos_++];
    switch (c) {
      case '(': tok_ = Tok::Open; return;
      case ')': tok_ = Tok::Close; return;
      case '+': tok_ = Tok::Plus; return;
      case '-': tok_ = Tok::Minus; return;
      case '*': tok_ = Tok::Times; return;
      case '/': tok_ = Tok::Divide; return;
      default: break;
    }
    if (IsDigit(c)) {
      uint32_t run = static_cast<uint32_t>(c - '0');  // a run beyond 32 bits wraps
      while (pos_ < text_.size() && IsDigit(text_[pos_])) run = run * 10u + static_cast<uint32_t>(text_[pos_++] - '0');
      // The wrapped 32-bit run is reinterpreted as signed, so a literal never exceeds the 32-bit
      // range even though the arithmetic is 64-bit.
      number_ = static_cast<int32_t>(run);
      tok_ = Tok::Number;
      return;
    }
    int slot = -1;
    if (c == '$') {
      size_t start = pos_;
      while (pos_ < text_.size() && (IsLetter(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
      if (pos_ > start) slot = NamedSlot(AsciiUpper(text_.substr(start, pos_ - start)));
    } else {
      slot = LetterSlot(c);
    }
    TextNumber number = slot < 0 ? TextNumber{} : VariableNumber(slot);
    tok_ = number.IsNumber() ? Tok::Number : Tok::Invalid;
    number_ = number.value;
  }

  std::optional<int64_t> Factor() {
    // Each nested "(" and each unary "-" passes through here, so this counter bounds the recursion
    // of Expression as well.
    if (++depth_ > kMaxDepth) return std::nullopt;
    std::optional<int64_t> value;
    if (tok_ == Tok::Number) {
      value = number_;
      Advance();
    } else if (tok_ == Tok::Open) {
      Advance();
      value = Expression();
      if (value && tok_ == Tok::Close) Advance();
      else value.reset();
    } else if (tok_ == Tok::Minus) {
      Advance();
      value = Factor();
      if (value) value = Neg(*value);
    }
    --depth_;
    return value;
  }

  // A failed operand after an operator drops the operator, unless the operand stopped at an
  // operator of the same level ("2 ** 3"): then the whole level fails.
  template <typename Next>
  std::optional<int64_t> Level(Next next, Tok up, Tok down) {
    auto value = (this->*next)();
    // The loop ends once a division by zero is flagged. The flag stays set, so every enclosing
    // level also gives nothing.
    while (value && !divisionByZero_ && (tok_ == up || tok_ == down)) {
      Tok op = tok_;
      Advance();
      auto operand = (this->*next)();
      if (divisionByZero_) return std::nullopt;
      // "(2 -)" gives 2: the failed operand stops at ")", which is no operator of this level. "(2
      // ** 3)" fails because the second "*" is still the current token.
      if (!operand) return tok_ == up || tok_ == down ? std::nullopt : value;
      if (op == Tok::Plus) value = Add(*value, *operand);
      else if (op == Tok::Minus) value = Sub(*value, *operand);
      else if (op == Tok::Times) value = Mul(*value, *operand);
      else if (*operand == 0) divisionByZero_ = true;
      else value = Div(*value, *operand);
    }
    return divisionByZero_ ? std::nullopt : value;
  }
  std::optional<int64_t> Term() { return Level(&Evaluator::Factor, Tok::Times, Tok::Divide); }
  std::optional<int64_t> Expression() { return Level(&Evaluator::Term, Tok::Plus, Tok::Minus); }

  std::string_view text_;
  size_t pos_ = 0;
  Tok tok_ = Tok::End;
  int64_t number_ = 0;
  int depth_ = 0;
  bool divisionByZero_ = false;
};

}  // namespace

bool ParseExpressionValue(std::string& rest, std::string& value) {
  Evaluator evaluator(rest);
  auto result = evaluator.Parenthesised();
  // The message is given whenever the flag is set, before the failure is returned.
  if (evaluator.DividedByZero()) WriteLineAndSpeak("Divis\xE3o por zero");
  if (!result) return false;
  value = std::to_string(*result);
  rest = Trim(std::string_view(rest).substr(evaluator.End()));
  return true;
}

}  // namespace tirel
