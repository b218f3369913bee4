// The daily activity report, mailed at start-up and daily from 21:00.
#include "monitor/TFrmPrincipal.h"

namespace lmv {

void TFrmPrincipal::EnviarRelatorioDiario() {}

}  // namespace lmv
