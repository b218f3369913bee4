// The TLS layer over OpenSSL: client handshake with SNI, the server certificate verified
// against CertCAFile (or the system's trust store when it is empty) and checked to name the
// host the connection was opened to. The only unit that includes OpenSSL's headers.
#pragma once

#include <string>

#include "mail/net/tlslayer.h"

namespace lmv::mail {

class TTlsOpenSsl : public TTlsLayer {
public:
    TTlsOpenSsl();
    ~TTlsOpenSsl() override;

    // Failures: false with LastError the library's first queued error and LastErrorDesc its
    // text, at most 255 characters; with no queued error, LastError 0 and no text (the
    // connection then says "Network subsystem is unusable"), except a handshake that ran out
    // of time: -1, "TLS handshake timed out".
    bool Connect(const TTlsTarget& target) override;
    void Shutdown() override;
    TTlsIo SendBuffer(const char* data, int length, int timeoutMs, int& sent) override;
    TTlsIo RecvBuffer(char* data, int length, int timeoutMs, int& received) override;
    int WaitingData() override;
    bool GetVerifyCert() override;
    std::string LibName() const override { return "tls_openssl"; }
    std::string LibVersion() const override;

private:
    struct Session;
    void Free();
    bool Fail(const char* ownText);
    Session* session_ = nullptr;
    int fd_ = -1;
};

}  // namespace lmv::mail
