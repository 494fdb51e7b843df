/*
 * Loads the engine's data files in the order rules, exceptions, abbreviations, prosody, diphones,
 * stopping at the first failure, and passes one utterance through normalisation, entries,
 * intonation, transcription and pho generation.
 */
#include "speech/belta/pipeline.h"

#include "platform/text.h"
#include "speech/belta/data_file.h"

namespace tirel::belta {

bool PipelineLoad(const DataPaths& paths, std::string& error) {
  error.clear();
  // Short-circuit: when the rules fail, the exceptions are not loaded.
  if (!LoadLetterRules(paths.rules) || !LoadExceptions(paths.exceptions)) {
    error = Cp("Erro na base de dados de português");
    return false;
  }
  if (!LoadAbbreviations(paths.abbreviations)) {
    error = "Erro no arquivo de abreviaturas";
    return false;
  }
  // The prosody loader's reason cannot be shown from here: it travels with the error.
  std::string message;
  if (!LoadProsody(paths.prosody, message)) {
    error = Cp("Erro no arquivo de prosódia") + (message.empty() ? "" : ": " + message);
    return false;
  }
  if (!LoadDiphones(paths.diphones)) {
    error = Cp("Erro no arquivo de prosódia");
    return false;
  }
  // A prosody load that succeeds may still leave a warning in message, which then becomes error.
  error = message;
  return true;
}

std::vector<std::string> PipelineTextToPho(const std::string& text, double pitchFactor, double durationFactor) {
  std::vector<std::string> pho;
  if (!TrimView(text).empty())
    pho = GeneratePho(TranscribeEntries(ApplyIntonation(BuildEntryList(NormaliseText(text)))), pitchFactor,
                      durationFactor);
  pho.emplace_back("#");
  return pho;
}

}  // namespace tirel::belta
