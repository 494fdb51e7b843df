#include "interpreter/script_check.h"

#include <string_view>

#include "interpreter/condition.h"
#include "interpreter/control.h"
#include "interpreter/interpreter.h"
#include "interpreter/script_index.h"

namespace tirel {
namespace {

class Checker {
 public:
  std::vector<ScriptFinding> Run() {
    for (int n = 1; n <= LineCount(); ++n) Line(n);
    return std::move(findings_);
  }

 private:
  void Add(int line, std::string message) { findings_.push_back({line, std::move(message)}); }

  void Line(int n) {
    const LineCommand& cmd = StoredLineCommand(n);
    if (cmd.nothing) return;
    if (!cmd.handlers) return Add(n, "Comando inv\xE1lido: " + cmd.upperWord);
    const std::string& word = cmd.upperWord;
    if (word == "SE") return If(n, cmd.arguments);
    if (word == "ENQUANTO") return Opening(n, cmd.arguments, Closing::FimEnquanto, "ENQUANTO sem FIM ENQUANTO");
    if (word == "REPETE") return Closed(n, Closing::FimRepete, "REPETE sem FIM REPETE");
    if (word == "SENAO" || word == "SEN\xC3O") return Closed(n, Closing::FimSe, word + " sem FIM SE");
    if (word == "FIM") return End(n, NormalisedLine(n));
    if (word == "DESVIA" || word == "CHAMA") return Jump(n, word, cmd.arguments);
  }

  // A condition over a list or an expression may become valid once the run has made them.
  bool Invalid(const Condition& condition) const { return !condition.valid && !condition.variable; }

  void If(int n, const std::string& arguments) {
    const Condition condition = EvaluateCondition(arguments);
    if (Invalid(condition)) return Add(n, "Condi\xE7\xE3o inv\xE1lida: " + arguments);
    if (!condition.valid) return;
    if (condition.rest.empty()) {
      if (FalseBlockEnd(n) == 0) Add(n, "SE sem FIM SE nem SEN\xC3O");
      return;
    }
    // The one-line form: its command must exist too.
    const LineCommand inner = ParseLineCommand(condition.rest);
    if (!inner.nothing && !inner.handlers) Add(n, "Comando inv\xE1lido: " + inner.upperWord);
  }

  void Opening(int n, const std::string& arguments, Closing closing, const char* message) {
    if (Invalid(EvaluateCondition(arguments))) return Add(n, "Condi\xE7\xE3o inv\xE1lida: " + arguments);
    Closed(n, closing, message);
  }

  void Closed(int n, Closing closing, const std::string& message) {
    if (NextClosing(closing, n) == 0) Add(n, message);
  }

  void End(int n, const std::string& normalised) {
    constexpr struct {
      std::string_view line;
      Opener opener;
      const char* message;
    } kClosings[] = {{"FIM ENQUANTO", Opener::Enquanto, "FIM ENQUANTO sem ENQUANTO"},
                     {"FIM REPETE", Opener::Repete, "FIM REPETE sem REPETE"}};
    if (normalised == "FIM") return Add(n, "FIM sem o que termina (SE, ENQUANTO ou REPETE)");
    for (const auto& c : kClosings)
      if (normalised == c.line && PreviousOpener(c.opener, n) == 0) Add(n, c.message);
  }

  // Only the literal form: a label named by a variable is known when the line runs.
  void Jump(int n, const std::string& word, const std::string& arguments) {
    if (arguments.empty()) return Add(n, word + " sem r\xF3tulo");
    if (arguments[0] != '@') return;
    const std::string_view name = std::string_view(arguments).substr(1);
    if (name.find_first_of(" \t") != std::string_view::npos) return Add(n, "R\xF3tulo com espa\xE7o: " + arguments);
    if (FindLabel(name) == 0) Add(n, "R\xF3tulo inexistente: " + arguments);
  }

  std::vector<ScriptFinding> findings_;
};

}  // namespace

std::vector<ScriptFinding> CheckScript(const std::vector<std::string>& lines) {
  InterpreterReset();
  int number = 0;
  for (const auto& line : lines) InterpreterAddLine(line, ++number);
  return Checker().Run();
}

}  // namespace tirel
