// TXT-to-PDF jobs: *.T2P job files and their .DAT lists in PDF\, converted by the outside converter.
#include "monitor/TFrmPrincipal.h"

namespace lmv {

void TFrmPrincipal::ConverterTXTparaPDF() {}

void TFrmPrincipal::ExcluirArquivosTMP() {}

std::int32_t TFrmPrincipal::TamanhoArquivo(const std::string&) { return -1; }

}  // namespace lmv
