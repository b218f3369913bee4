// The TLS layer over OpenSSL 3. The socket is driven through a BIO of our own that sends with
// MSG_NOSIGNAL, so a peer that drops the connection can never kill the process with SIGPIPE.
// While TLS is active the socket is non-blocking and every wait is a poll with a bound, so a
// silent peer costs a time-out, never a hang inside the library.
#include "mail/net/tls_openssl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lmv::mail {

namespace {

int SocketOf(BIO* bio) {
    return int(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool Retryable(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

int BioWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t n = send(SocketOf(bio), data, std::size_t(length), MSG_NOSIGNAL);
    if (n < 0 && Retryable(errno)) BIO_set_retry_write(bio);
    return int(n);
}

int BioRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(SocketOf(bio), data, std::size_t(length), 0);
    if (n < 0 && Retryable(errno)) BIO_set_retry_read(bio);
    return int(n);
}

long BioCtrl(BIO*, int cmd, long, void*) {
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 0);
    return 1;
}

BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "lmv socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        BIO_meth_set_create(m, BioCreate);
        return m;
    }();
    return method;
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

int PasswordCallback(char* buf, int size, int, void* userdata) {
    const auto* password = static_cast<const std::string*>(userdata);
    int n = int(std::min<std::size_t>(password->size(), std::size_t(size)));
    std::memcpy(buf, password->data(), std::size_t(n));
    return n;
}

// What is left of a bound of `timeoutMs` (-1: none) begun at `start`; never below 0.
int MsLeft(std::chrono::steady_clock::time_point start, int timeoutMs) {
    if (timeoutMs < 0) return -1;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    return int(std::max<long long>(0, timeoutMs - spent));
}

// Waits until the socket can do what the library asked for; false when the bound ran out.
bool WaitSocket(int fd, bool forWrite, int timeoutMs) {
    pollfd p{fd, short(forWrite ? POLLOUT : POLLIN), 0};
    auto start = std::chrono::steady_clock::now();
    while (true) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
            wait = int(std::max<long long>(0, timeoutMs - spent));
        }
        int rc = poll(&p, 1, wait);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return true;  // let the library meet the error itself
    }
}

void SetNonBlocking(int fd, int flags, bool on) {
    fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// The first queued error, with its text, and the queue emptied.
std::pair<int, std::string> TakeQueuedError() {
    unsigned long code = ERR_get_error();
    std::string text;
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text = buf;
    }
    ERR_clear_error();
    return {int(code), text};
}

}  // namespace

// The settings a context is built from: a context is reused while they stay the same.
struct TTlsOpenSsl::ContextKey {
    TSSLType type = TSSLType::LT_all;
    std::string ciphers;
    bool verify = true;
    std::string caFile;
    std::string certificateFile;
    std::string privateKeyFile;
    std::string pfxFile;
    std::string keyPassword;
    bool operator==(const ContextKey&) const = default;
};

// The context of the settings last used: protocol versions, ciphers, the trust store and the
// client certificate, loaded once and shared by every connection and retry made with them.
struct TTlsOpenSsl::Context {
    ContextKey key;
    SSL_CTX* ctx = nullptr;
    ~Context() {
        if (ctx) SSL_CTX_free(ctx);
    }
};

struct TTlsOpenSsl::Session {
    SSL* ssl = nullptr;
    int savedFlags = 0;
    ~Session() {
        if (ssl) SSL_free(ssl);
    }
};

namespace {

// The one protocol version a setting pins, or 0 for the highest both sides speak.
int PinnedVersion(TSSLType type) {
    switch (type) {
        case TSSLType::LT_SSLv3:
            return SSL3_VERSION;
        case TSSLType::LT_TLSv1:
            return TLS1_VERSION;
        case TSSLType::LT_TLSv1_1:
            return TLS1_1_VERSION;
        case TSSLType::LT_TLSv1_2:
            return TLS1_2_VERSION;
        default:
            return 0;
    }
}

// CertCAFile, or the system's trust store when it is empty.
bool LoadTrustStore(SSL_CTX* ctx, const std::string& caFile) {
    if (!caFile.empty()) return SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) == 1;
    return SSL_CTX_set_default_verify_paths(ctx) == 1;
}

// The client certificate as a PEM chain and key.
bool LoadPemCertificate(SSL_CTX* ctx, const std::string& certificateFile,
                        const std::string& privateKeyFile) {
    if (!certificateFile.empty() &&
        SSL_CTX_use_certificate_chain_file(ctx, certificateFile.c_str()) != 1)
        return false;
    return privateKeyFile.empty() ||
           SSL_CTX_use_PrivateKey_file(ctx, privateKeyFile.c_str(), SSL_FILETYPE_PEM) == 1;
}

// The client certificate, its key and its chain from a PKCS#12 file.
bool LoadPkcs12(SSL_CTX* ctx, const std::string& pfxFile, const std::string& keyPassword) {
    if (pfxFile.empty()) return true;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(pfxFile.c_str(), "rb"), std::fclose);
    PKCS12* p12 = file ? d2i_PKCS12_fp(file.get(), nullptr) : nullptr;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    bool ok = p12 && PKCS12_parse(p12, keyPassword.c_str(), &key, &cert, &chain) == 1 && cert &&
              key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
              SSL_CTX_use_PrivateKey(ctx, key) == 1;
    for (int i = 0; ok && chain && i < sk_X509_num(chain); ++i)
        ok = SSL_CTX_add1_chain_cert(ctx, sk_X509_value(chain, i)) == 1;
    PKCS12_free(p12);
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    return ok;
}

}  // namespace

TTlsOpenSsl::TTlsOpenSsl() = default;

TTlsOpenSsl::~TTlsOpenSsl() {
    Free();
}

std::string TTlsOpenSsl::LibVersion() const {
    return OpenSSL_version(OPENSSL_VERSION);
}

void TTlsOpenSsl::Free() {
    if (session_ && fd_ >= 0) SetNonBlocking(fd_, session_->savedFlags, false);
    session_.reset();
    sslEnabled_ = false;
    fd_ = -1;
}

bool TTlsOpenSsl::Fail(const char* ownText) {
    // The library's first queued error, as it words it; without one the layer has no error
    // code and the connection reports its own text for 10091. Only a handshake that ran out
    // of time says so in words of our own: that is what a person needs to know.
    auto [code, text] = TakeQueuedError();
    if (code == 0) text = ownText ? ownText : "";
    if (text.size() > 255) text.resize(255);
    SetError(code != 0 ? code : (ownText ? -1 : 0), text);
    Free();
    return false;
}

SSL_CTX* TTlsOpenSsl::ContextForSettings() {
    ContextKey key{SSLType,         Ciphers,        VerifyCert, CertCAFile,
                   CertificateFile, PrivateKeyFile, PFXfile,    KeyPassword};
    if (context_ && context_->key == key) return context_->ctx;
    context_.reset();
    auto context = std::make_unique<Context>();
    context->key = std::move(key);
    const ContextKey& k = context->key;
    SSL_CTX* ctx = context->ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    const int version = PinnedVersion(k.type);
    if (version != 0 && (!SSL_CTX_set_min_proto_version(ctx, version) ||
                         !SSL_CTX_set_max_proto_version(ctx, version)))
        return nullptr;
    // A peer that closes without a close notification ends the session like one that sends it.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!k.ciphers.empty() && !SSL_CTX_set_cipher_list(ctx, k.ciphers.c_str())) return nullptr;
    SSL_CTX_set_verify(ctx, k.verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_passwd_cb(ctx, PasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, const_cast<std::string*>(&k.keyPassword));
    if (!LoadPemCertificate(ctx, k.certificateFile, k.privateKeyFile)) return nullptr;
    if (!LoadTrustStore(ctx, k.caFile)) return nullptr;
    if (!LoadPkcs12(ctx, k.pfxFile, k.keyPassword)) return nullptr;
    // Only a context that is whole is kept for the next connection.
    context_ = std::move(context);
    return ctx;
}

bool TTlsOpenSsl::StartSession(SSL_CTX* ctx, const std::string& host) {
    SSL* ssl = session_->ssl = SSL_new(ctx);
    if (!ssl) return false;
    BIO* bio = BIO_new(SocketMethod());
    if (!bio) return false;
    BIO_set_data(bio, reinterpret_cast<void*>(std::intptr_t(fd_)));
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);

    const bool literal = IsAddressLiteral(host);
    std::string sni = !SNIHost.empty() ? SNIHost : (literal ? std::string() : host);
    if (!sni.empty() && SSL_set_tlsext_host_name(ssl, sni.c_str()) != 1) return false;
    if (VerifyCert) {
        // The certificate must name the host the connection was opened to.
        int ok = literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str())
                         : SSL_set1_host(ssl, host.c_str());
        if (ok != 1) return false;
    }
    return true;
}

bool TTlsOpenSsl::Handshake(int timeoutMs) {
    SSL* ssl = session_->ssl;
    SetNonBlocking(fd_, session_->savedFlags, true);
    const int bound = timeoutMs > 0 ? timeoutMs : -1;
    auto start = std::chrono::steady_clock::now();
    while (true) {
        int rc = SSL_connect(ssl);
        if (rc == 1) break;
        int err = SSL_get_error(ssl, rc);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return Fail(nullptr);
        int left = -1;
        if (bound > 0) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
            left = int(bound - spent);
            if (left <= 0) return Fail("TLS handshake timed out");
        }
        if (!WaitSocket(fd_, err == SSL_ERROR_WANT_WRITE, left))
            return Fail("TLS handshake timed out");
    }
    if (VerifyCert && SSL_get_verify_result(ssl) != X509_V_OK) return Fail(nullptr);
    return true;
}

bool TTlsOpenSsl::Connect(const TTlsTarget& target) {
    Free();
    ClearError();
    ERR_clear_error();
    if (target.socket == kNoSocket) return Fail(nullptr);
    if (SSLType == TSSLType::LT_SSHv2 || SSLType == TSSLType::LT_SSLv2) return Fail(nullptr);

    session_ = std::make_unique<Session>();
    fd_ = target.socket;
    session_->savedFlags = fcntl(fd_, F_GETFL, 0);
    SSL_CTX* ctx = ContextForSettings();
    if (!ctx) return Fail(nullptr);
    if (!StartSession(ctx, target.host)) return Fail(nullptr);
    if (!Handshake(target.timeoutMs)) return false;
    sslEnabled_ = true;
    return true;
}

void TTlsOpenSsl::Shutdown() {
    if (session_ && session_->ssl && sslEnabled_) {
        // One close notification; the peer's answer is not waited for.
        SSL_shutdown(session_->ssl);
    }
    ERR_clear_error();
    Free();
}

TTlsIo TTlsOpenSsl::Transfer(bool write, char* data, int length, int timeoutMs, int& done) {
    done = 0;
    if (!session_ || !sslEnabled_) {
        SetError(-1, "TLS is not active");
        return TTlsIo::Failed;
    }
    ClearError();
    ERR_clear_error();
    auto start = std::chrono::steady_clock::now();
    while (true) {
        int n =
            write ? SSL_write(session_->ssl, data, length) : SSL_read(session_->ssl, data, length);
        if (n > 0) {
            done = n;
            return TTlsIo::Ok;
        }
        int err = SSL_get_error(session_->ssl, n);
        if (!write && err == SSL_ERROR_ZERO_RETURN) return TTlsIo::Closed;
        if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) {
            // A peer that stops reading or writing costs the bound, never a hang.
            if (!WaitSocket(fd_, err == SSL_ERROR_WANT_WRITE, MsLeft(start, timeoutMs)))
                return TTlsIo::TimedOut;
            continue;
        }
        auto [code, text] = TakeQueuedError();
        if (text.empty()) text = write ? "TLS write failed" : "TLS read failed";
        SetError(err, text);
        return TTlsIo::Failed;
    }
}

TTlsIo TTlsOpenSsl::SendBuffer(const char* data, int length, int timeoutMs, int& sent) {
    // SSL_write only reads the buffer.
    return Transfer(true, const_cast<char*>(data), length, timeoutMs, sent);
}

TTlsIo TTlsOpenSsl::RecvBuffer(char* data, int length, int timeoutMs, int& received) {
    return Transfer(false, data, length, timeoutMs, received);
}

int TTlsOpenSsl::WaitingData() {
    return session_ && sslEnabled_ ? SSL_pending(session_->ssl) : 0;
}

bool TTlsOpenSsl::GetVerifyCert() {
    return session_ && session_->ssl && SSL_get_verify_result(session_->ssl) == X509_V_OK;
}

std::unique_ptr<TTlsLayer> MakeSystemTlsLayer() {
    return std::make_unique<TTlsOpenSsl>();
}

}  // namespace lmv::mail
