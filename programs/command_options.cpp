#include "programs/command_options.h"

#include <cstdio>
#include <string_view>

namespace tirel {
namespace {

struct ProgramHelp {
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
};

constexpr ProgramHelp kHelp[] = {
    {"kodal", "[--frontend window|terminal|headless] ARQUIVO [ARGUMENTOS...]",
     "Executa um script Kodal; tudo o que ele escreve é falado.\n"
     "  --frontend NOME  a interface: window, terminal ou headless (também TIREL_FRONTEND)\n"
     "  --check ARQUIVO  lê o script sem executá-lo e aponta comandos desconhecidos, blocos sem\n"
     "                   fim e rótulos inexistentes, com o número da linha\n"},
    {"nixe", "", "O lançador falado: um menu que abre o nixe-chat e o nixe-tpf.\n"},
    {"nixe-chat", "", "Assistente de conversa falado, pelo serviço de chat da OpenAI.\n"},
    {"nixe-tpf", "", "Converte um arquivo de texto em MP3 pelo serviço de voz da OpenAI e o toca.\n"},
};

constexpr std::string_view kCommon =
    "  --help           mostra esta ajuda\n"
    "  --version        mostra a versão\n";

void WriteHelp(const std::string& program) {
  std::printf("uso: %s", program.c_str());
  for (const auto& h : kHelp) {
    if (h.name != program) continue;
    if (!h.usage.empty()) std::printf(" %.*s", static_cast<int>(h.usage.size()), h.usage.data());
    std::printf("\n%.*s", static_cast<int>(h.summary.size()), h.summary.data());
  }
  std::printf("%.*s", static_cast<int>(kCommon.size()), kCommon.data());
}

}  // namespace

std::optional<int> AnswerInformationOption(const std::string& program, int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--version") {
    std::printf("%s %s\n", program.c_str(), TIREL_VERSION);
  } else if (option == "--help" || option == "-h") {
    WriteHelp(program);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tirel
