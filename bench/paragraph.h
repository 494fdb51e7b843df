// The paragraph the speech benchmarks speak: 609 characters of ordinary Brazilian Portuguese
// prose, in UTF-8, the same for every synthesiser so their figures compare.
#pragma once

inline constexpr const char* kParagraph =
    "A cidade acordou devagar naquela manhã de inverno. As ruas ainda estavam molhadas da chuva "
    "da noite, e o cheiro de pão quente saía da padaria da esquina. Dona Maria abriu a janela, "
    "olhou o céu cinzento e decidiu que era um bom dia para visitar a irmã, que morava do outro "
    "lado do rio. Pegou o guarda-chuva, a bolsa e um pacote de biscoitos que tinha feito na véspera. "
    "No ponto de ônibus, encontrou o vizinho, um professor aposentado que gostava de conversar sobre "
    "história e futebol. Os dois falaram do tempo, do preço das coisas e da festa da igreja, até que "
    "o ônibus chegou, cheio de estudantes barulhentos.";
