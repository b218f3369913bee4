// The TLS layer over OpenSSL: client handshake with SNI, the server certificate verified
// against CertCAFile (or the system's trust store when it is empty) and checked to name the
// host the connection was opened to. The context (protocol versions, ciphers, trust store,
// client certificate) is built once per configuration and reused by every connection and retry
// of the layer. The only unit that includes OpenSSL's headers.
#pragma once

#include <memory>
#include <string>

#include "mail/net/tlslayer.h"

// The library's context type, named here without its headers.
struct ssl_ctx_st;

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
    struct ContextKey;
    struct Context;
    struct Session;
    void Free();
    bool Fail(const char* ownText);
    // The context for the current settings, built at the first connection and again only
    // when a setting changed; nullptr (with the library's error queued) when it cannot be
    // built.
    ssl_ctx_st* ContextForSettings();
    // The session over the socket, with the name to send and the name to verify.
    bool StartSession(ssl_ctx_st* ctx, const std::string& host);
    // The bounded client handshake and the verification of the peer; Fail()s on its own.
    bool Handshake(int timeoutMs);
    // One SSL_write (`write`) or SSL_read, waiting for the socket within the bound.
    TTlsIo Transfer(bool write, char* data, int length, int timeoutMs, int& done);

    std::unique_ptr<Context> context_;
    std::unique_ptr<Session> session_;
    int fd_ = -1;
};

}  // namespace lmv::mail
