// E-mail jobs: *.smt option files in EDI\ sent through the mail component.
#include "monitor/TFrmPrincipal.h"

namespace lmv {

void TFrmPrincipal::EnviarEmails() {}

void TFrmPrincipal::MoverArquivosSMT() {}

}  // namespace lmv
