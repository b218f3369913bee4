// The TLS layer without a TLS library: nothing can start, nothing is ever active.
#include "mail/net/tlslayer.h"

namespace lmv::mail {

namespace {
constexpr const char* kNotCompiled = "SSL/TLS support is not compiled!";
}

bool TTlsLayer::Connect(const TTlsTarget&) {
    SetError(-1, kNotCompiled);
    return false;
}

void TTlsLayer::Shutdown() {
    SetError(-1, kNotCompiled);
    sslEnabled_ = false;
}

TTlsIo TTlsLayer::SendBuffer(const char*, int, int, int& sent) {
    sent = 0;
    SetError(-1, kNotCompiled);
    return TTlsIo::Failed;
}

TTlsIo TTlsLayer::RecvBuffer(char*, int, int, int& received) {
    received = 0;
    SetError(-1, kNotCompiled);
    return TTlsIo::Failed;
}

int TTlsLayer::WaitingData() {
    return 0;
}

bool TTlsLayer::GetVerifyCert() {
    return false;
}

}  // namespace lmv::mail
