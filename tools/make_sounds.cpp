// Build-time generator of the recorded sound set: character names, cues, number/time/date words and
// touch tones under som/letras/, and the three program chimes under som/.
// Usage: make_sounds SOM_DIRECTORY
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tools/speech_level.h"

namespace {

// Picks the branch of Make that builds a sound. kSay, kSilence and kDtmf return early as 8-bit
// 11025 Hz sounds; the three chime kinds leave the switch and share the common tail of normalizing
// to half scale and storing as 16-bit 22050 Hz.
enum class Kind {
  kSay,           // the text, spoken
  kSilence,       // a short silence
  kDtmf,          // the touch tone of the key in the text
  kRisingChime,   // program sounds: 16-bit 22050 Hz
  kSweep,
  kFallingChime,
};

// One row of kSounds. text is what espeak reads for kSay, the single keypad character for kDtmf,
// and is not read for kSilence or the chimes.
struct Sound {
  const char* file;  // under som/, without ".wav"
  Kind kind;
  const char* text;
};

// Every file of the set and what it says. Texts are words, never symbols: espeak reads "R$", "7h45" or
// a hyphen between digits its own way. A text that is a lone letter is read as that letter's name, so
// the letter é is written "e" (a lone "é" comes out as "é agudo") and the conjunction "e" is written "i".
constexpr Sound kSounds[] = {
    // Windows-1252 characters, by byte code.
    {"letras/_0", Kind::kSilence, ""},
    {"letras/_1", Kind::kSay, "controle a"},
    {"letras/_2", Kind::kSay, "controle bê"},
    {"letras/_3", Kind::kSay, "controle cê"},
    {"letras/_4", Kind::kSay, "controle dê"},
    {"letras/_5", Kind::kSay, "controle é"},
    {"letras/_6", Kind::kSay, "controle éfe"},
    {"letras/_7", Kind::kSay, "campainha"},
    {"letras/_8", Kind::kSay, "retrocesso"},
    {"letras/_9", Kind::kSay, "tabulação"},
    {"letras/_10", Kind::kSay, "nova linha"},
    {"letras/_11", Kind::kSay, "controle cá"},
    {"letras/_12", Kind::kSay, "avanço de página"},
    {"letras/_13", Kind::kSay, "enter"},
    {"letras/_14", Kind::kSay, "controle ene"},
    {"letras/_15", Kind::kSay, "controle ó"},
    {"letras/_16", Kind::kSay, "controle pê"},
    {"letras/_17", Kind::kSay, "controle quê"},
    {"letras/_18", Kind::kSay, "controle érre"},
    {"letras/_19", Kind::kSay, "controle ésse"},
    {"letras/_20", Kind::kSay, "controle tê"},
    {"letras/_21", Kind::kSay, "controle u"},
    {"letras/_22", Kind::kSay, "controle vê"},
    {"letras/_23", Kind::kSay, "controle dáblio"},
    {"letras/_24", Kind::kSay, "controle xis"},
    {"letras/_25", Kind::kSay, "controle ípsilon"},
    {"letras/_26", Kind::kSay, "controle zê"},
    {"letras/_27", Kind::kSay, "escape"},
    {"letras/_28", Kind::kSay, "controle barra invertida"},
    {"letras/_29", Kind::kSay, "controle fecha colchetes"},
    {"letras/_30", Kind::kSay, "controle circunflexo"},
    {"letras/_31", Kind::kSay, "controle sublinhado"},
    {"letras/_32", Kind::kSay, "espaço"},
    {"letras/_33", Kind::kSay, "exclamação"},         // !
    {"letras/_34", Kind::kSay, "aspas"},              // "
    {"letras/_35", Kind::kSay, "cerquilha"},          // #
    {"letras/_36", Kind::kSay, "cifrão"},             // $
    {"letras/_37", Kind::kSay, "por cento"},          // %
    {"letras/_38", Kind::kSay, "e comercial"},        // &
    {"letras/_39", Kind::kSay, "apóstrofo"},          // '
    {"letras/_40", Kind::kSay, "abre parênteses"},    // (
    {"letras/_41", Kind::kSay, "fecha parênteses"},   // )
    {"letras/_42", Kind::kSay, "asterisco"},          // *
    {"letras/_43", Kind::kSay, "mais"},               // +
    {"letras/_44", Kind::kSay, "vírgula"},            // ,
    {"letras/_45", Kind::kSay, "hífen"},              // -
    {"letras/_46", Kind::kSay, "ponto"},              // .
    {"letras/_47", Kind::kSay, "barra"},              // /
    {"letras/_48", Kind::kSay, "zero"},
    {"letras/_49", Kind::kSay, "um"},
    {"letras/_50", Kind::kSay, "dois"},
    {"letras/_51", Kind::kSay, "três"},
    {"letras/_52", Kind::kSay, "quatro"},
    {"letras/_53", Kind::kSay, "cinco"},
    {"letras/_54", Kind::kSay, "seis"},
    {"letras/_55", Kind::kSay, "sete"},
    {"letras/_56", Kind::kSay, "oito"},
    {"letras/_57", Kind::kSay, "nove"},
    {"letras/_58", Kind::kSay, "dois pontos"},        // :
    {"letras/_59", Kind::kSay, "ponto e vírgula"},    // ;
    {"letras/_60", Kind::kSay, "menor"},              // <
    {"letras/_61", Kind::kSay, "igual"},              // =
    {"letras/_62", Kind::kSay, "maior"},              // >
    {"letras/_63", Kind::kSay, "interrogação"},       // ?
    {"letras/_64", Kind::kSay, "arroba"},             // @
    {"letras/_65", Kind::kSay, "a"},
    {"letras/_66", Kind::kSay, "bê"},
    {"letras/_67", Kind::kSay, "cê"},
    {"letras/_68", Kind::kSay, "dê"},
    {"letras/_69", Kind::kSay, "e"},
    {"letras/_70", Kind::kSay, "éfe"},
    {"letras/_71", Kind::kSay, "gê"},
    {"letras/_72", Kind::kSay, "agá"},
    {"letras/_73", Kind::kSay, "i"},
    {"letras/_74", Kind::kSay, "jota"},
    {"letras/_75", Kind::kSay, "cá"},
    {"letras/_76", Kind::kSay, "éle"},
    {"letras/_77", Kind::kSay, "ême"},
    {"letras/_78", Kind::kSay, "ene"},
    {"letras/_79", Kind::kSay, "ó"},
    {"letras/_80", Kind::kSay, "pê"},
    {"letras/_81", Kind::kSay, "quê"},
    {"letras/_82", Kind::kSay, "érre"},
    {"letras/_83", Kind::kSay, "ésse"},
    {"letras/_84", Kind::kSay, "tê"},
    {"letras/_85", Kind::kSay, "u"},
    {"letras/_86", Kind::kSay, "vê"},
    {"letras/_87", Kind::kSay, "dáblio"},
    {"letras/_88", Kind::kSay, "xis"},
    {"letras/_89", Kind::kSay, "ípsilon"},
    {"letras/_90", Kind::kSay, "zê"},
    {"letras/_91", Kind::kSay, "abre colchetes"},     // [
    {"letras/_92", Kind::kSay, "barra invertida"},    // backslash
    {"letras/_93", Kind::kSay, "fecha colchetes"},    // ]
    {"letras/_94", Kind::kSay, "circunflexo"},        // ^
    {"letras/_95", Kind::kSay, "sublinhado"},         // _
    {"letras/_96", Kind::kSay, "crase"},              // `
    {"letras/_97", Kind::kSay, "a"},
    {"letras/_98", Kind::kSay, "bê"},
    {"letras/_99", Kind::kSay, "cê"},
    {"letras/_100", Kind::kSay, "dê"},
    {"letras/_101", Kind::kSay, "e"},
    {"letras/_102", Kind::kSay, "éfe"},
    {"letras/_103", Kind::kSay, "gê"},
    {"letras/_104", Kind::kSay, "agá"},
    {"letras/_105", Kind::kSay, "i"},
    {"letras/_106", Kind::kSay, "jota"},
    {"letras/_107", Kind::kSay, "cá"},
    {"letras/_108", Kind::kSay, "éle"},
    {"letras/_109", Kind::kSay, "ême"},
    {"letras/_110", Kind::kSay, "ene"},
    {"letras/_111", Kind::kSay, "ó"},
    {"letras/_112", Kind::kSay, "pê"},
    {"letras/_113", Kind::kSay, "quê"},
    {"letras/_114", Kind::kSay, "érre"},
    {"letras/_115", Kind::kSay, "ésse"},
    {"letras/_116", Kind::kSay, "tê"},
    {"letras/_117", Kind::kSay, "u"},
    {"letras/_118", Kind::kSay, "vê"},
    {"letras/_119", Kind::kSay, "dáblio"},
    {"letras/_120", Kind::kSay, "xis"},
    {"letras/_121", Kind::kSay, "ípsilon"},
    {"letras/_122", Kind::kSay, "zê"},
    {"letras/_123", Kind::kSay, "abre chaves"},       // {
    {"letras/_124", Kind::kSay, "barra vertical"},    // |
    {"letras/_125", Kind::kSay, "fecha chaves"},      // }
    {"letras/_126", Kind::kSay, "til"},               // ~
    {"letras/_127", Kind::kSay, "delete"},
    {"letras/_128", Kind::kSay, "euro"},              // €
    {"letras/_129", Kind::kSay, "desconhecido"},
    {"letras/_130", Kind::kSay, "aspa simples baixa"},         // ‚
    {"letras/_131", Kind::kSay, "éfe cursivo"},                // ƒ
    {"letras/_132", Kind::kSay, "aspas baixas"},               // „
    {"letras/_133", Kind::kSay, "reticências"},                // …
    {"letras/_134", Kind::kSay, "adaga"},                      // †
    {"letras/_135", Kind::kSay, "adaga dupla"},                // ‡
    {"letras/_136", Kind::kSay, "acento circunflexo"},         // ˆ
    {"letras/_137", Kind::kSay, "por mil"},                    // ‰
    {"letras/_138", Kind::kSay, "ésse com caron"},             // Š
    {"letras/_139", Kind::kSay, "aspa angular esquerda"},      // ‹
    {"letras/_140", Kind::kSay, "ligadura ó é"},               // Œ
    {"letras/_141", Kind::kSay, "desconhecido"},
    {"letras/_142", Kind::kSay, "zê com caron"},               // Ž
    {"letras/_143", Kind::kSay, "desconhecido"},
    {"letras/_144", Kind::kSay, "desconhecido"},
    {"letras/_145", Kind::kSay, "aspa simples esquerda"},      // ‘
    {"letras/_146", Kind::kSay, "aspa simples direita"},       // ’
    {"letras/_147", Kind::kSay, "aspas esquerdas"},            // “
    {"letras/_148", Kind::kSay, "aspas direitas"},             // ”
    {"letras/_149", Kind::kSay, "marcador"},                   // •
    {"letras/_150", Kind::kSay, "traço"},                      // –
    {"letras/_151", Kind::kSay, "travessão"},                  // —
    {"letras/_152", Kind::kSay, "acento til"},                 // ˜
    {"letras/_153", Kind::kSay, "marca comercial"},            // ™
    {"letras/_154", Kind::kSay, "ésse com caron"},             // š
    {"letras/_155", Kind::kSay, "aspa angular direita"},       // ›
    {"letras/_156", Kind::kSay, "ligadura ó é"},               // œ
    {"letras/_157", Kind::kSay, "desconhecido"},
    {"letras/_158", Kind::kSay, "zê com caron"},               // ž
    {"letras/_159", Kind::kSay, "ípsilon trema"},              // Ÿ
    {"letras/_160", Kind::kSay, "espaço fixo"},                // no-break space
    {"letras/_161", Kind::kSay, "exclamação invertida"},       // ¡
    {"letras/_162", Kind::kSay, "centavo"},                    // ¢
    {"letras/_163", Kind::kSay, "libra"},                      // £
    {"letras/_164", Kind::kSay, "símbolo de moeda"},           // ¤
    {"letras/_165", Kind::kSay, "iene"},                       // ¥
    {"letras/_166", Kind::kSay, "barra interrompida"},         // ¦
    {"letras/_167", Kind::kSay, "parágrafo"},                  // §
    {"letras/_168", Kind::kSay, "trema"},                      // ¨
    {"letras/_169", Kind::kSay, "copyright"},                  // ©
    {"letras/_170", Kind::kSay, "ordinal feminino"},           // ª
    {"letras/_171", Kind::kSay, "aspas angulares esquerdas"},  // «
    {"letras/_172", Kind::kSay, "negação"},                    // ¬
    {"letras/_173", Kind::kSay, "hífen opcional"},             // soft hyphen
    {"letras/_174", Kind::kSay, "marca registrada"},           // ®
    {"letras/_175", Kind::kSay, "mácron"},                     // ¯
    {"letras/_176", Kind::kSay, "grau"},                       // °
    {"letras/_177", Kind::kSay, "mais ou menos"},              // ±
    {"letras/_178", Kind::kSay, "sobrescrito dois"},           // ²
    {"letras/_179", Kind::kSay, "sobrescrito três"},           // ³
    {"letras/_180", Kind::kSay, "acento agudo"},               // ´
    {"letras/_181", Kind::kSay, "micro"},                      // µ
    {"letras/_182", Kind::kSay, "pé de mosca"},                // ¶
    {"letras/_183", Kind::kSay, "ponto médio"},                // ·
    {"letras/_184", Kind::kSay, "cedilha"},                    // ¸
    {"letras/_185", Kind::kSay, "sobrescrito um"},             // ¹
    {"letras/_186", Kind::kSay, "ordinal masculino"},          // º
    {"letras/_187", Kind::kSay, "aspas angulares direitas"},   // »
    {"letras/_188", Kind::kSay, "um quarto"},                  // ¼
    {"letras/_189", Kind::kSay, "um meio"},                    // ½
    {"letras/_190", Kind::kSay, "três quartos"},               // ¾
    {"letras/_191", Kind::kSay, "interrogação invertida"},     // ¿
    {"letras/_192", Kind::kSay, "a crase"},                    // À
    {"letras/_193", Kind::kSay, "a agudo"},                    // Á
    {"letras/_194", Kind::kSay, "a circunflexo"},              // Â
    {"letras/_195", Kind::kSay, "a til"},                      // Ã
    {"letras/_196", Kind::kSay, "a trema"},                    // Ä
    {"letras/_197", Kind::kSay, "a com anel"},                 // Å
    {"letras/_198", Kind::kSay, "ligadura a é"},               // Æ
    {"letras/_199", Kind::kSay, "cê cedilha"},                 // Ç
    {"letras/_200", Kind::kSay, "é crase"},                    // È
    {"letras/_201", Kind::kSay, "é agudo"},                    // É
    {"letras/_202", Kind::kSay, "é circunflexo"},              // Ê
    {"letras/_203", Kind::kSay, "é trema"},                    // Ë
    {"letras/_204", Kind::kSay, "i crase"},                    // Ì
    {"letras/_205", Kind::kSay, "i agudo"},                    // Í
    {"letras/_206", Kind::kSay, "i circunflexo"},              // Î
    {"letras/_207", Kind::kSay, "i trema"},                    // Ï
    {"letras/_208", Kind::kSay, "dê cortado"},                 // Ð
    {"letras/_209", Kind::kSay, "ene til"},                    // Ñ
    {"letras/_210", Kind::kSay, "ó crase"},                    // Ò
    {"letras/_211", Kind::kSay, "ó agudo"},                    // Ó
    {"letras/_212", Kind::kSay, "ó circunflexo"},              // Ô
    {"letras/_213", Kind::kSay, "ó til"},                      // Õ
    {"letras/_214", Kind::kSay, "ó trema"},                    // Ö
    {"letras/_215", Kind::kSay, "vezes"},                      // ×
    {"letras/_216", Kind::kSay, "ó cortado"},                  // Ø
    {"letras/_217", Kind::kSay, "u crase"},                    // Ù
    {"letras/_218", Kind::kSay, "u agudo"},                    // Ú
    {"letras/_219", Kind::kSay, "u circunflexo"},              // Û
    {"letras/_220", Kind::kSay, "u trema"},                    // Ü
    {"letras/_221", Kind::kSay, "ípsilon agudo"},              // Ý
    {"letras/_222", Kind::kSay, "thorn"},                      // Þ
    {"letras/_223", Kind::kSay, "ésse alemão"},                // ß
    {"letras/_224", Kind::kSay, "a crase"},                    // à
    {"letras/_225", Kind::kSay, "a agudo"},                    // á
    {"letras/_226", Kind::kSay, "a circunflexo"},              // â
    {"letras/_227", Kind::kSay, "a til"},                      // ã
    {"letras/_228", Kind::kSay, "a trema"},                    // ä
    {"letras/_229", Kind::kSay, "a com anel"},                 // å
    {"letras/_230", Kind::kSay, "ligadura a é"},               // æ
    {"letras/_231", Kind::kSay, "cê cedilha"},                 // ç
    {"letras/_232", Kind::kSay, "é crase"},                    // è
    {"letras/_233", Kind::kSay, "é agudo"},                    // é
    {"letras/_234", Kind::kSay, "é circunflexo"},              // ê
    {"letras/_235", Kind::kSay, "é trema"},                    // ë
    {"letras/_236", Kind::kSay, "i crase"},                    // ì
    {"letras/_237", Kind::kSay, "i agudo"},                    // í
    {"letras/_238", Kind::kSay, "i circunflexo"},              // î
    {"letras/_239", Kind::kSay, "i trema"},                    // ï
    {"letras/_240", Kind::kSay, "dê cortado"},                 // ð
    {"letras/_241", Kind::kSay, "ene til"},                    // ñ
    {"letras/_242", Kind::kSay, "ó crase"},                    // ò
    {"letras/_243", Kind::kSay, "ó agudo"},                    // ó
    {"letras/_244", Kind::kSay, "ó circunflexo"},              // ô
    {"letras/_245", Kind::kSay, "ó til"},                      // õ
    {"letras/_246", Kind::kSay, "ó trema"},                    // ö
    {"letras/_247", Kind::kSay, "dividido"},                   // ÷
    {"letras/_248", Kind::kSay, "ó cortado"},                  // ø
    {"letras/_249", Kind::kSay, "u crase"},                    // ù
    {"letras/_250", Kind::kSay, "u agudo"},                    // ú
    {"letras/_251", Kind::kSay, "u circunflexo"},              // û
    {"letras/_252", Kind::kSay, "u trema"},                    // ü
    {"letras/_253", Kind::kSay, "ípsilon agudo"},              // ý
    {"letras/_254", Kind::kSay, "thorn"},                      // þ
    {"letras/_255", Kind::kSay, "ípsilon trema"},              // ÿ
    {"letras/_unknown", Kind::kSay, "desconhecido"},

    // Cues.
    {"letras/_MENOS", Kind::kSay, "menos"},
    {"letras/_FON9", Kind::kSay, "tabulação"},
    {"letras/_DEL", Kind::kSay, "apagado"},
    {"letras/_APFCPO", Kind::kSay, "apagado até o fim"},
    {"letras/_APICPO", Kind::kSay, "apagado até o início"},
    {"letras/_CPOAPA", Kind::kSay, "campo apagado"},
    {"letras/_FALACI", Kind::kSay, "eco de caracteres ligado"},
    {"letras/_FALDLG", Kind::kSay, "eco de caracteres desligado"},
    {"letras/_VELOC", Kind::kSay, "velocidade?"},
    {"letras/_SEMBAT", Kind::kSay, "sem bateria"},
    {"letras/_SEMENER", Kind::kSay, "sem energia externa"},
    {"letras/_TRACO", Kind::kSay, "traço"},

    // Letters with a word for each, for spelling.
    {"letras/_FON65", Kind::kSay, "a de amor"},
    {"letras/_FON66", Kind::kSay, "bê de bola"},
    {"letras/_FON67", Kind::kSay, "cê de casa"},
    {"letras/_FON68", Kind::kSay, "dê de dado"},
    {"letras/_FON69", Kind::kSay, "é de elefante"},
    {"letras/_FON70", Kind::kSay, "éfe de faca"},
    {"letras/_FON71", Kind::kSay, "gê de gato"},
    {"letras/_FON72", Kind::kSay, "agá de hotel"},
    {"letras/_FON73", Kind::kSay, "i de igreja"},
    {"letras/_FON74", Kind::kSay, "jota de janela"},
    {"letras/_FON75", Kind::kSay, "cá de kiwi"},
    {"letras/_FON76", Kind::kSay, "éle de lua"},
    {"letras/_FON77", Kind::kSay, "ême de macaco"},
    {"letras/_FON78", Kind::kSay, "ene de navio"},
    {"letras/_FON79", Kind::kSay, "ó de ovo"},
    {"letras/_FON80", Kind::kSay, "pê de pato"},
    {"letras/_FON81", Kind::kSay, "quê de queijo"},
    {"letras/_FON82", Kind::kSay, "érre de rato"},
    {"letras/_FON83", Kind::kSay, "ésse de sapo"},
    {"letras/_FON84", Kind::kSay, "tê de tatu"},
    {"letras/_FON85", Kind::kSay, "u de uva"},
    {"letras/_FON86", Kind::kSay, "vê de vaca"},
    {"letras/_FON87", Kind::kSay, "dáblio de Wilson"},
    {"letras/_FON88", Kind::kSay, "xis de xícara"},
    {"letras/_FON89", Kind::kSay, "ípsilon de Yara"},
    {"letras/_FON90", Kind::kSay, "zê de zebra"},
    {"letras/_FON97", Kind::kSay, "a de amor"},
    {"letras/_FON98", Kind::kSay, "bê de bola"},
    {"letras/_FON99", Kind::kSay, "cê de casa"},
    {"letras/_FON100", Kind::kSay, "dê de dado"},
    {"letras/_FON101", Kind::kSay, "é de elefante"},
    {"letras/_FON102", Kind::kSay, "éfe de faca"},
    {"letras/_FON103", Kind::kSay, "gê de gato"},
    {"letras/_FON104", Kind::kSay, "agá de hotel"},
    {"letras/_FON105", Kind::kSay, "i de igreja"},
    {"letras/_FON106", Kind::kSay, "jota de janela"},
    {"letras/_FON107", Kind::kSay, "cá de kiwi"},
    {"letras/_FON108", Kind::kSay, "éle de lua"},
    {"letras/_FON109", Kind::kSay, "ême de macaco"},
    {"letras/_FON110", Kind::kSay, "ene de navio"},
    {"letras/_FON111", Kind::kSay, "ó de ovo"},
    {"letras/_FON112", Kind::kSay, "pê de pato"},
    {"letras/_FON113", Kind::kSay, "quê de queijo"},
    {"letras/_FON114", Kind::kSay, "érre de rato"},
    {"letras/_FON115", Kind::kSay, "ésse de sapo"},
    {"letras/_FON116", Kind::kSay, "tê de tatu"},
    {"letras/_FON117", Kind::kSay, "u de uva"},
    {"letras/_FON118", Kind::kSay, "vê de vaca"},
    {"letras/_FON119", Kind::kSay, "dáblio de Wilson"},
    {"letras/_FON120", Kind::kSay, "xis de xícara"},
    {"letras/_FON121", Kind::kSay, "ípsilon de Yara"},
    {"letras/_FON122", Kind::kSay, "zê de zebra"},

    // Touch tones; the file for "*" is named with X.
    {"letras/dtmf_0", Kind::kDtmf, "0"},
    {"letras/dtmf_1", Kind::kDtmf, "1"},
    {"letras/dtmf_2", Kind::kDtmf, "2"},
    {"letras/dtmf_3", Kind::kDtmf, "3"},
    {"letras/dtmf_4", Kind::kDtmf, "4"},
    {"letras/dtmf_5", Kind::kDtmf, "5"},
    {"letras/dtmf_6", Kind::kDtmf, "6"},
    {"letras/dtmf_7", Kind::kDtmf, "7"},
    {"letras/dtmf_8", Kind::kDtmf, "8"},
    {"letras/dtmf_9", Kind::kDtmf, "9"},
    {"letras/dtmf_#", Kind::kDtmf, "#"},
    {"letras/dtmf_X", Kind::kDtmf, "*"},

    // Number words, joined one after another by the player. Names: "_" + the word without ã/õ
    // accents, cut to 8 characters; dezessete would clash with dezesseis.
    {"letras/_zero", Kind::kSay, "zero"},
    {"letras/_um", Kind::kSay, "um"},
    {"letras/_dois", Kind::kSay, "dois"},
    {"letras/_tres", Kind::kSay, "três"},
    {"letras/_quatro", Kind::kSay, "quatro"},
    {"letras/_cinco", Kind::kSay, "cinco"},
    {"letras/_seis", Kind::kSay, "seis"},
    {"letras/_sete", Kind::kSay, "sete"},
    {"letras/_oito", Kind::kSay, "oito"},
    {"letras/_nove", Kind::kSay, "nove"},
    {"letras/_dez", Kind::kSay, "dez"},
    {"letras/_onze", Kind::kSay, "onze"},
    {"letras/_doze", Kind::kSay, "doze"},
    {"letras/_treze", Kind::kSay, "treze"},
    {"letras/_quatorz", Kind::kSay, "quatorze"},
    {"letras/_quinze", Kind::kSay, "quinze"},
    {"letras/_dezesse", Kind::kSay, "dezesseis"},
    {"letras/_dezeset", Kind::kSay, "dezessete"},
    {"letras/_dezoito", Kind::kSay, "dezoito"},
    {"letras/_dezenov", Kind::kSay, "dezenove"},
    {"letras/_vinte", Kind::kSay, "vinte"},
    {"letras/_trinta", Kind::kSay, "trinta"},
    {"letras/_quarent", Kind::kSay, "quarenta"},
    {"letras/_cinquen", Kind::kSay, "cinquenta"},
    {"letras/_sessent", Kind::kSay, "sessenta"},
    {"letras/_setenta", Kind::kSay, "setenta"},
    {"letras/_oitenta", Kind::kSay, "oitenta"},
    {"letras/_noventa", Kind::kSay, "noventa"},
    {"letras/_cem", Kind::kSay, "cem"},
    {"letras/_cento", Kind::kSay, "cento"},
    {"letras/_duzento", Kind::kSay, "duzentos"},
    {"letras/_trezent", Kind::kSay, "trezentos"},
    {"letras/_quatroc", Kind::kSay, "quatrocentos"},
    {"letras/_quinhen", Kind::kSay, "quinhentos"},
    {"letras/_seiscen", Kind::kSay, "seiscentos"},
    {"letras/_setecen", Kind::kSay, "setecentos"},
    {"letras/_oitocen", Kind::kSay, "oitocentos"},
    {"letras/_novecen", Kind::kSay, "novecentos"},
    {"letras/_e", Kind::kSay, "i"},
    {"letras/_mil", Kind::kSay, "mil"},
    {"letras/_milhao", Kind::kSay, "milhão"},
    {"letras/_milhoes", Kind::kSay, "milhões"},
    {"letras/_bilhao", Kind::kSay, "bilhão"},
    {"letras/_bilhoes", Kind::kSay, "bilhões"},
    {"letras/_trilhao", Kind::kSay, "trilhão"},
    {"letras/_trilhoe", Kind::kSay, "trilhões"},

    // Time and date words.
    {"letras/_uma", Kind::kSay, "uma"},
    {"letras/_duas", Kind::kSay, "duas"},
    {"letras/_hora", Kind::kSay, "hora"},
    {"letras/_horas", Kind::kSay, "horas"},
    {"letras/_EHORA", Kind::kSay, "i"},  // "duas e quinze"
    {"letras/_minuto", Kind::kSay, "minuto"},
    {"letras/_minutos", Kind::kSay, "minutos"},
    {"letras/_primeir", Kind::kSay, "primeiro"},
    {"letras/_de", Kind::kSay, "de"},
    {"letras/_Domingo", Kind::kSay, "domingo"},
    {"letras/_Segunda", Kind::kSay, "segunda-feira"},
    {"letras/_Terca", Kind::kSay, "terça-feira"},
    {"letras/_Quarta", Kind::kSay, "quarta-feira"},
    {"letras/_Quinta", Kind::kSay, "quinta-feira"},
    {"letras/_Sexta", Kind::kSay, "sexta-feira"},
    {"letras/_Sabado", Kind::kSay, "sábado"},
    {"letras/_Janeiro", Kind::kSay, "janeiro"},
    {"letras/_Feverei", Kind::kSay, "fevereiro"},
    {"letras/_Marco", Kind::kSay, "março"},
    {"letras/_Abril", Kind::kSay, "abril"},
    {"letras/_Maio", Kind::kSay, "maio"},
    {"letras/_Junho", Kind::kSay, "junho"},
    {"letras/_Julho", Kind::kSay, "julho"},
    {"letras/_Agosto", Kind::kSay, "agosto"},
    {"letras/_Setembr", Kind::kSay, "setembro"},
    {"letras/_Outubro", Kind::kSay, "outubro"},
    {"letras/_Novembr", Kind::kSay, "novembro"},
    {"letras/_Dezembr", Kind::kSay, "dezembro"},

    // Program sounds.
    {"prompt", Kind::kRisingChime, ""},    // ready for input
    {"envio", Kind::kSweep, ""},           // request sent
    {"recepcao", Kind::kFallingChime, ""}, // answer received
};

// StartEspeak refuses any other rate, since HalveRate's cutoff is computed against this value.
constexpr int kSpeechRate = 22050;  // what espeak-ng produces, checked at start-up
// Half the speech rate: HalveRate keeps every other sample, so speech arrives here already at this
// rate, as do silence and touch tones.
constexpr int kLetterRate = 11025;
constexpr int kChimeRate = 22050;

// One file's format and data, made in full before any file is written; WriteWave always writes it
// as mono.
struct Wave {
  int rate = 0;
  int bits = 0;
  std::vector<uint8_t> data;  // samples as stored: unsigned bytes, or little-endian 16-bit
};

// Where CollectSamples appends; Synthesize points it at its own vector for the length of one call
// and clears it afterwards, so samples outside a call are dropped.
std::vector<int16_t>* g_sink = nullptr;

// The espeak callback: it appends each chunk of 16-bit samples to g_sink and returns 0 so
// synthesis carries on.
int CollectSamples(short* wav, int n, espeak_EVENT*) {
  if (wav && n > 0 && g_sink) g_sink->insert(g_sink->end(), wav, wav + n);
  return 0;
}

bool StartEspeak(std::string& error) {
  // Synchronous mode makes espeak_Synth return only after every callback has run, which Synthesize
  // relies on; the return value is the sample rate, or negative when espeak cannot start.
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate < 0) {
    error = "o espeak-ng não encontrou seus dados (pacote Debian espeak-ng-data)";
    return false;
  }
  if (rate != kSpeechRate) {
    error = "o espeak-ng produz " + std::to_string(rate) + " Hz; esperava " + std::to_string(kSpeechRate);
    return false;
  }
  // Set before any synthesis, so every chunk espeak produces reaches CollectSamples.
  espeak_SetSynthCallback(CollectSamples);
  if (espeak_SetVoiceByName("pt-br") != EE_OK) {
    error = "o espeak-ng não tem a voz pt-br (pacote Debian espeak-ng-data)";
    return false;
  }
  // A little above espeak's 175 words a minute: a character name is heard at every key press, and
  // this keeps one of them well under half a second.
  espeak_SetParameter(espeakRATE, 210, 0);
  // All three checks passed and the callback is in place, so Synthesize may now be called.
  return true;
}

std::vector<int16_t> Synthesize(const char* text) {
  std::vector<int16_t> samples;
  g_sink = &samples;
  // The size passed counts the terminating zero as well as the text.
  const espeak_ERROR result = espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8, nullptr, nullptr);
  g_sink = nullptr;
  // A failed call gives an empty vector, which Make reports through TrimSilence's empty result.
  if (result != EE_OK) samples.clear();
  return samples;
}

// Windowed-sinc low-pass below the new Nyquist frequency, keeping every other sample.
std::vector<float> HalveRate(const std::vector<int16_t>& in) {
  // 63 taps give a symmetric filter centred on tap 31, so output sample k lines up with input
  // sample 2k.
  constexpr int kTaps = 63;
  // 4500 Hz as a fraction of 22050 is about 0.204 cycles a sample, below the 5512.5 Hz limit of
  // the halved rate.
  constexpr double kCutoff = 4500.0 / kSpeechRate;
  // Built once on first call and reused; the window terms 0.42, 0.5 and 0.08 are the Blackman
  // window.
  static const std::vector<double> h = [] {
    std::vector<double> taps(kTaps);
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
      const double m = i - (kTaps - 1) / 2.0;
      const double sinc =
          m == 0 ? 2 * kCutoff : std::sin(2 * std::numbers::pi * kCutoff * m) / (std::numbers::pi * m);
      const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / (kTaps - 1)) +
                       0.08 * std::cos(4 * std::numbers::pi * i / (kTaps - 1));
      taps[i] = sinc * w;
      sum += taps[i];
    }
    // Scaling the taps to sum to 1 gives the filter a gain of 1 at zero frequency, so levels are
    // not changed by halving.
    for (double& t : taps) t /= sum;
    return taps;
  }();
  const long n = static_cast<long>(in.size());
  std::vector<float> out;
  out.reserve(in.size() / 2 + 1);
  // Only even centres are computed, which is what halves the rate: 1001 input samples give centres
  // 0, 2 … 1000, so 501 outputs.
  for (long center = 0; center < n; center += 2) {
    double acc = 0;
    for (int k = 0; k < kTaps; ++k) {
      const long j = center + k - (kTaps - 1) / 2;
      // Taps that fall before the start or past the end count as zero input.
      if (j >= 0 && j < n) acc += h[k] * in[j];
    }
    out.push_back(static_cast<float>(acc));
  }
  return out;
}

// Keeps the sound and 5 ms either side: recordings are joined one after another, and a word that
// starts late makes the whole number drag. Anything under one 8-bit step counts as silence.
std::vector<float> TrimSilence(const std::vector<float>& s, int rate) {
  // ToUnsigned8 divides by 256, so anything below 256 in 16-bit units rounds to at most one step
  // of the 8-bit output.
  constexpr float kThreshold = 256.0f;
  const auto loud = [&](float x) { return std::fabs(x) >= kThreshold; };
  const auto first = std::find_if(s.begin(), s.end(), loud);
  // An all-silent input returns empty, which Make reports as a text espeak produced no sound for.
  if (first == s.end()) return {};
  // base() turns the reverse iterator into one past the last loud sample, so the kept range ends
  // after it.
  const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
  // At 11025 Hz this is 55 samples (55.125 truncated); begin and end are clamped so the pad never
  // reaches past either end.
  const long pad = rate * 5 / 1000;
  const long begin = std::max(0L, static_cast<long>(first - s.begin()) - pad);
  const long end = std::min(static_cast<long>(s.size()), static_cast<long>(last - s.begin()) + pad);
  return {s.begin() + begin, s.begin() + end};
}

// Input in 16-bit units: to the speech level of the unit set, never clipped.
void Level(std::vector<float>& s) {
  float peak = 0;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  // The level is measured in 10 ms windows, kLetterRate / 100 = 110 samples, against a full scale
  // of 32768, and the peak found above is passed along with it.
  const float gain = tirel::tools::LevellingGain(tirel::tools::SpeechLevelDbfs(s, 32768.0f, static_cast<size_t>(kLetterRate / 100)), peak, 32768.0f);
  for (float& x : s) x *= gain;
}

// Input in 16-bit units.
std::vector<uint8_t> ToUnsigned8(const std::vector<float>& s) {
  std::vector<uint8_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(s[i] / 256.0f) + 128, 0L, 255L));
  return out;
}

// Input in -1..1.
std::vector<uint8_t> ToSigned16(const std::vector<float>& s) {
  std::vector<uint8_t> out;
  out.reserve(s.size() * 2);
  for (float x : s) {
    // Rounded and clamped to the 16-bit range, then stored low byte first: 0.5 gives 16384
    // (16383.5 rounded), the bytes 0x00 and 0x40.
    const auto v = static_cast<int16_t>(std::clamp(std::lround(x * 32767.0f), -32768L, 32767L));
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
  }
  return out;
}

// Raised-cosine ramps at both ends, so tones start and stop without a click.
void Fade(std::vector<float>& s, size_t inLength, size_t outLength) {
  // Rises from 0 at i = 0 towards 1 at i = length; at half the length it is 0.5. A zero length
  // runs no loop, so there is no division by zero.
  const auto ramp = [](size_t i, size_t length) {
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                                    static_cast<double>(length)));
  };
  // Lengths are clamped to the sound; when the two ramps together exceed it they overlap, and the
  // overlapping samples are scaled by both.
  inLength = std::min(inLength, s.size());
  outLength = std::min(outLength, s.size());
  for (size_t i = 0; i < inLength; ++i) s[i] *= ramp(i, inLength);
  // The fade-out counts from the last sample backwards, so the last sample is scaled by 0 and the
  // ramp is the mirror of the fade-in.
  for (size_t i = 0; i < outLength; ++i) s[s.size() - 1 - i] *= ramp(i, outLength);
}

// Rounded to the nearest sample: 0.120 s at 11025 Hz is 1323, 0.005 s is 55 (55.125), 0.020 s is
// 221 (220.5 rounded up).
size_t Samples(double seconds, int rate) { return static_cast<size_t>(std::lround(seconds * rate)); }

bool Dtmf(char key, std::vector<float>& out) {
  // Each row is a three-character string plus its terminator, hence the second dimension of 4; "*"
  // sits at row 3, column 0.
  static constexpr char kKeypad[4][4] = {"123", "456", "789", "*0#"};
  static constexpr double kRows[4] = {697, 770, 852, 941};
  static constexpr double kColumns[3] = {1209, 1336, 1477};
  // A key is found by search; the tone is its row frequency plus its column frequency, so "*" is
  // 941 Hz with 1209 Hz.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (kKeypad[r][c] != key) continue;
      out.assign(Samples(0.120, kLetterRate), 0.0f);
      for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kLetterRate;
        // Each sine is 0.35 of full scale, so the sum never exceeds 0.7 of the 16-bit range and
        // ToUnsigned8 never has to clamp it.
        out[i] = static_cast<float>(0.35 * 32767 *
                                    (std::sin(2 * std::numbers::pi * kRows[r] * t) +
                                     std::sin(2 * std::numbers::pi * kColumns[c] * t)));
      }
      // 55-sample ramps at 11025 Hz on a 1323-sample tone.
      Fade(out, Samples(0.005, kLetterRate), Samples(0.005, kLetterRate));
      return true;
    }
  }
  // Characters not on the keypad give false, and Make reports them as a key without a tone.
  return false;
}

// A soft bell note: quick attack, exponential decay, a touch of the octave that dies away sooner.
void AddNote(std::vector<float>& s, double frequency, double start, double length) {
  // The note is mixed into s at this sample, so notes may overlap: the rising chime's second note
  // starts at sample 1985 (0.09 s, 1984.5 rounded) while the first, 3528 samples long, is still
  // sounding.
  const size_t first = Samples(start, kChimeRate);
  std::vector<float> note(Samples(length, kChimeRate));
  for (size_t i = 0; i < note.size(); ++i) {
    const double t = static_cast<double>(i) / kChimeRate;
    const double w = 2 * std::numbers::pi * frequency * t;
    // The fundamental decays with a time constant of length / 3.5 and the octave, at a quarter of
    // the amplitude, with length / 6, so the octave fades first.
    note[i] = static_cast<float>(std::exp(-t / (length / 3.5)) * std::sin(w) +
                                 0.25 * std::exp(-t / (length / 6)) * std::sin(2 * w));
  }
  Fade(note, Samples(0.004, kChimeRate), Samples(0.015, kChimeRate));
  // s grows with zeros to hold the note's end; the rising chime ends at 1985 + 4851 = 6836
  // samples.
  if (s.size() < first + note.size()) s.resize(first + note.size(), 0.0f);
  // Added, not copied, so overlapping notes sum; Normalize later brings the peak back to the
  // target.
  for (size_t i = 0; i < note.size(); ++i) s[first + i] += note[i];
}

// An exponential glide, its phase summed sample by sample so the pitch moves smoothly.
void AddSweep(std::vector<float>& s, double from, double to, double length) {
  // Unlike AddNote this replaces the contents of s; 0.18 s at 22050 Hz is 3969 samples.
  s.assign(Samples(length, kChimeRate), 0.0f);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(s.size());
    s[i] = static_cast<float>(std::sin(phase) + 0.2 * std::sin(2 * phase));
    // The instantaneous frequency is from times (to / from) to the power x, so 600 to 1800 Hz
    // passes about 1039 Hz halfway. Adding it to the phase each sample, rather than computing
    // sin(2πft), keeps the waveform continuous as f changes.
    phase += 2 * std::numbers::pi * from * std::pow(to / from, x) / kChimeRate;
  }
  // A 20 ms rise and a longer 60 ms fall, so the glide fades out gently at its high end.
  Fade(s, Samples(0.020, kChimeRate), Samples(0.060, kChimeRate));
}

void Normalize(std::vector<float>& s, float peak) {
  float max = 0;
  for (float x : s) max = std::max(max, std::fabs(x));
  // Scales so the largest magnitude equals peak; an all-zero sound is left unchanged rather than
  // divided by zero.
  if (max > 0)
    for (float& x : s) x *= peak / max;
}

// Little-endian, as WAV requires: 0x1234 is written as 0x34, then 0x12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xff));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
// Low half first, each half little-endian, so all four bytes run from least to most significant.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

bool WriteWave(const std::filesystem::path& path, const Wave& w) {
  const auto size = static_cast<uint32_t>(w.data.size());
  // Bytes per sample for mono: 1 for 8-bit sounds, 2 for 16-bit chimes.
  const uint32_t blockAlign = static_cast<uint32_t>(w.bits / 8);
  std::vector<uint8_t> b;
  b.reserve(44 + size);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after these eight bytes: 36 more header bytes plus the data.
  Put32(b, 36 + size);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(w.rate));
  // Bytes per second: 11025 for 8-bit sounds and 44100 for the 22050 Hz 16-bit chimes.
  Put32(b, static_cast<uint32_t>(w.rate) * blockAlign);
  Put16(b, blockAlign);
  Put16(b, static_cast<uint32_t>(w.bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, size);
  b.insert(b.end(), w.data.begin(), w.data.end());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  out.close();
  // Tested after close, so a failure while flushing the buffered bytes also gives false.
  return !out.fail();
}

bool Make(const Sound& sound, Wave& wave, std::string& error) {
  std::vector<float> s;
  switch (sound.kind) {
    case Kind::kSay: {
      // Speech comes from espeak at 22050 Hz, is halved to 11025 and trimmed to the sound with 5
      // ms either side; the order matters, since TrimSilence's pad is counted at the halved rate.
      s = TrimSilence(HalveRate(Synthesize(sound.text)), kLetterRate);
      if (s.empty()) {
        error = "o espeak-ng não produziu som para \"" + std::string(sound.text) + "\"";
        return false;
      }
      // espeak starts a vowel at full swing on its first sample: a click without a ramp.
      Fade(s, Samples(0.003, kLetterRate), Samples(0.003, kLetterRate));
      // Said between synthesised words, a recording speaks as loud as they do.
      Level(s);
      // Leveled samples are still in 16-bit units, which ToUnsigned8 expects.
      wave = {kLetterRate, 8, ToUnsigned8(s)};
      return true;
    }
    case Kind::kSilence:
      // 221 bytes of 128, 8-bit silence, about 20 ms.
      wave = {kLetterRate, 8, std::vector<uint8_t>(Samples(0.020, kLetterRate), 128)};
      return true;
    case Kind::kDtmf:
      // A text must be exactly one keypad character; anything else fails the whole run.
      if (std::strlen(sound.text) != 1 || !Dtmf(sound.text[0], s)) {
        error = "tecla sem tom: \"" + std::string(sound.text) + "\"";
        return false;
      }
      // Dtmf's output is in 16-bit units, like speech, so the same conversion to 8 bits applies.
      wave = {kLetterRate, 8, ToUnsigned8(s)};
      return true;
    case Kind::kRisingChime:
      // Two overlapping notes, the higher one second, so the chime rises; the falling chime below
      // does the reverse.
      AddNote(s, 659.25, 0.0, 0.16);   // E5
      AddNote(s, 987.77, 0.09, 0.22);  // B5
      break;
    case Kind::kSweep:
      AddSweep(s, 600, 1800, 0.18);
      break;
    case Kind::kFallingChime:
      AddNote(s, 880.00, 0.0, 0.16);   // A5
      AddNote(s, 587.33, 0.09, 0.22);  // D5
      break;
  }
  // All three chimes end at half of full scale, so they play at the same loudness.
  Normalize(s, 0.5f);
  // Chime samples run from -1 to 1 after Normalize, the range ToSigned16 expects.
  wave = {kChimeRate, 16, ToSigned16(s)};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: make_sounds DIRETORIO_SOM\n");
    // A wrong argument count exits with 2; every other failure exits with 1.
    return 2;
  }
  const std::filesystem::path root = argv[1];

  std::string error;
  // espeak is checked before anything is made, so a missing voice or wrong rate stops the run at
  // once.
  if (!StartEspeak(error)) {
    std::fprintf(stderr, "make_sounds: %s\n", error.c_str());
    return 1;
  }
  // Everything is made before anything is written, so a failure leaves no half-new set behind.
  std::vector<Wave> waves(std::size(kSounds));
  bool ok = true;
  // The loop does not stop at the first failure, so every file that cannot be made is reported in
  // one run.
  for (size_t i = 0; i < std::size(kSounds); ++i) {
    if (!Make(kSounds[i], waves[i], error)) {
      std::fprintf(stderr, "make_sounds: %s.wav: %s\n", kSounds[i].file, error.c_str());
      ok = false;
    }
  }
  // espeak is shut down before writing, and also when something failed.
  espeak_Terminate();
  if (!ok) return 1;

  std::set<std::filesystem::path> written;
  for (size_t i = 0; i < std::size(kSounds); ++i) {
    const std::filesystem::path path = root / (std::string(kSounds[i].file) + ".wav");
    std::error_code ec;
    // A directory that cannot be made is not reported here; WriteWave then fails and reports the
    // path.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!WriteWave(path, waves[i])) {
      std::fprintf(stderr, "make_sounds: não foi possível gravar %s\n", path.c_str());
      return 1;
    }
    // Paths are recorded exactly as written, so the sweep below can tell this run's files from
    // stale ones.
    written.insert(path);
  }
  // The letters directory holds this set alone: a recording dropped from the table must not linger
  // in the build tree and get installed.
  std::error_code ec;
  // Only .wav files directly under letras are removed; the chimes under the root and any other
  // files are left. An error opening the directory just ends the loop.
  for (const auto& entry : std::filesystem::directory_iterator(root / "letras", ec))
    if (entry.path().extension() == ".wav" && !written.count(entry.path()))
      std::filesystem::remove(entry.path(), ec);
  // Reached only when every sound was made and written.
  return 0;
}
