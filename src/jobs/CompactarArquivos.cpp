// Compression jobs: *.7za job files in the application folder, packed by the outside archiver.
#include "monitor/TFrmPrincipal.h"

namespace lmv {

void TFrmPrincipal::CompactarArquivos() {}

}  // namespace lmv
