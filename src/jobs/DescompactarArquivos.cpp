// Decompression jobs: *.zip archives in RETORNO\ extracted by the outside archiver, filed into RETORNO\Lidos\.
#include "monitor/TFrmPrincipal.h"

namespace lmv {

void TFrmPrincipal::DescompactarArquivos() {}

}  // namespace lmv
