// Print-text preparation: the temporary copy of a print file without the filler after page ends.
#include "monitor/TFrmPrincipal.h"

namespace lmv {

bool TFrmPrincipal::GerarArquivoTMP(const std::string&) { return false; }

}  // namespace lmv
