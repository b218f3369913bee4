// The TLS layer of one connection: its settings and state, and the operations the connection
// hands its reads and writes to while TLS is active. This base class is the layer without a
// TLS library: every attempt to start TLS fails with "SSL/TLS support is not compiled!".
#pragma once

#include <memory>
#include <string>

#include "mail/net/sockapi.h"

namespace lmv::mail {

// Protocol version of the handshake. LT_all negotiates the highest version both sides speak.
enum class TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };

// What the connection hands the layer when TLS starts.
struct TTlsTarget {
    TSocketHandle socket = kNoSocket;
    // The host the connection was opened to, as the caller named it (name or address literal).
    std::string host;
    // Bound for the whole handshake in milliseconds; 0 means one blocking call.
    int timeoutMs = 0;
};

// Result of one read or write through the layer.
enum class TTlsIo { Ok, Closed, TimedOut, Failed };

class TTlsLayer {
public:
    TTlsLayer() = default;
    virtual ~TTlsLayer() = default;
    TTlsLayer(const TTlsLayer&) = delete;
    TTlsLayer& operator=(const TTlsLayer&) = delete;

    // Client handshake on the target's socket. Returns false on any failure, with LastError
    // and LastErrorDesc set (the base: -1 and "SSL/TLS support is not compiled!").
    virtual bool Connect(const TTlsTarget& target);
    // Sends the close notification once, frees the session and marks TLS inactive.
    virtual void Shutdown();
    // Writes up to `length` bytes, waiting at most `timeoutMs` (-1: no limit) for the socket
    // to take them; TimedOut when it did not in time, Failed (with LastError set) on any
    // library failure.
    virtual TTlsIo SendBuffer(const char* data, int length, int timeoutMs, int& sent);
    // Reads up to `length` decrypted bytes, waiting at most `timeoutMs` (-1: no limit) for
    // them. Closed when the peer ended the session, TimedOut when nothing came in time,
    // Failed (with LastError set) on any library failure.
    virtual TTlsIo RecvBuffer(char* data, int length, int timeoutMs, int& received);
    // Bytes already decrypted and waiting to be read.
    virtual int WaitingData();
    // The library's verification result of the peer's certificate: true when it verified.
    virtual bool GetVerifyCert();
    virtual std::string LibName() const { return "tls_none"; }
    virtual std::string LibVersion() const { return "Without SSL support"; }

    bool SSLEnabled() const { return sslEnabled_; }

    // Settings.
    TSSLType SSLType = TSSLType::LT_all;
    std::string Ciphers = "DEFAULT";
    bool VerifyCert = true;
    std::string CertCAFile;
    std::string CertificateFile;
    std::string PrivateKeyFile;
    std::string PFXfile;
    std::string KeyPassword;
    std::string SNIHost;

    // Error of the last TLS operation; 0 and empty on success.
    int LastError = 0;
    std::string LastErrorDesc;

protected:
    void SetError(int code, std::string text) {
        LastError = code;
        LastErrorDesc = std::move(text);
    }
    void ClearError() { SetError(0, {}); }
    bool sslEnabled_ = false;
};

// The TLS layer of this system: OpenSSL on Linux, Schannel on Windows.
std::unique_ptr<TTlsLayer> MakeSystemTlsLayer();

}  // namespace lmv::mail
