// The TLS layer over Schannel, the system's own TLS. Client handshake with the host name as
// SNI; the server certificate is always validated here, not inside Schannel: a chain is built
// from the system's certificate stores (or, with CertCAFile, must end in a CA of that file and
// nowhere else) and checked with the SSL policy for the host the connection was opened to.
// While TLS is active the socket is non-blocking and every wait has a bound, so a silent peer
// costs a time-out, never a hang. Records that arrived ahead of the reader are decrypted into
// a buffer of our own, which WaitingData reports.
#include "mail/net/tlslayer.h"
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace lmv::mail {

namespace {

using Clock = std::chrono::steady_clock;

// What is left of a bound of `timeoutMs` (-1: none) begun at `start`; never below 0.
int MsLeft(Clock::time_point start, int timeoutMs) {
    // A negative bound means no limit, and -1 is returned unchanged so that callers passing this
    // value on stay unbounded too.
    if (timeoutMs < 0) return -1;
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Example: a bound of 5000 ms with 1200 ms spent leaves 3800. With 6000 ms spent, max(0,
    // -1000) gives 0, which every caller reads as a time-out.
    return int(std::max<long long>(0, timeoutMs - spent));
}

// Converts UTF-8 to the UTF-16 that the wide Windows calls take. Empty input, or a conversion that
// reports no characters, gives an empty string.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    // The first call passes no output buffer and only measures the wide length. The second call
    // fills a string of exactly that size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// The system's wording of the certificate errors a verification gives, for a system whose
// message table lacks them.
const char* KnownText(DWORD code) {
    // Consulted by SystemText only when FormatMessage yields no text for the code. Any code not
    // listed gives nullptr, so SystemText then falls back to its own hex text.
    switch (code) {
        case DWORD(CERT_E_CN_NO_MATCH):
            return "The certificate's CN name does not match the passed value.";
        case DWORD(CERT_E_UNTRUSTEDROOT):
            return "A certificate chain processed, but terminated in a root certificate which "
                   "is not trusted by the trust provider.";
        case DWORD(CERT_E_CHAINING):
            return "A certificate chain could not be built to a trusted root authority.";
        case DWORD(CERT_E_EXPIRED):
            return "A required certificate is not within its validity period when verifying "
                   "against the current system clock or the timestamp in the signed file.";
        case DWORD(CERT_E_WRONG_USAGE):
            return "The certificate is not valid for the requested usage.";
        case DWORD(CERT_E_UNTRUSTEDCA):
            return "A certification chain processed correctly but one of the CA certificates "
                   "is not trusted by the policy provider.";
        default:
            return nullptr;
    }
}

// The system's text for a status or error code, without its line end; a text of our own
// when the system has none.
std::string SystemText(DWORD code) {
    char* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer-to-pointer cast. That allocation must be released with LocalFree, as the
    // next lines do.
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n > 0 && buffer ? std::string(buffer, n) : std::string();
    if (buffer) LocalFree(buffer);
    // System messages end in CR LF and sometimes a space. These are stripped so the text can be
    // embedded in longer messages.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty() && KnownText(code)) text = KnownText(code);
    if (text.empty()) {
        char own[64];
        // Last resort. For example, code 0x1234 becomes "TLS error 0x00001234".
        std::snprintf(own, sizeof own, "TLS error 0x%08lX", static_cast<unsigned long>(code));
        text = own;
    }
    // Every error text handed to SetError from here is capped at 255 characters.
    if (text.size() > 255) text.resize(255);
    return text;
}

std::string ReadWholeFile(const std::string& path, bool& ok) {
    // The UTF-8 path is widened so that names outside the ANSI code page still open. The file is
    // read in binary, so DER bytes reach the parser unchanged.
    std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
    ok = bool(in);
    // ok tells a missing or unreadable file apart from an empty one. Both give an empty string
    // otherwise.
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Every certificate of a PEM file (or the one certificate of a DER file) in a memory store;
// nullptr when the file cannot be read or holds none.
HCERTSTORE LoadCaStore(const std::string& path) {
    bool ok = false;
    const std::string bytes = ReadWholeFile(path, ok);
    if (!ok) return nullptr;
    // A memory store: it lives only as long as the returned handle and touches none of the
    // system's stores.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!store) return nullptr;
    int added = 0;
    auto add = [&](const BYTE* der, DWORD length) {
        // CERT_STORE_ADD_ALWAYS adds duplicates again rather than failing. Only successful adds
        // are counted.
        if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, length,
                                             CERT_STORE_ADD_ALWAYS, nullptr))
            ++added;
    };
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::size_t at = 0;
    bool pem = false;
    // Each BEGIN marker starts one block. The search resumes after the matching END, so any text
    // between blocks is skipped.
    while ((at = bytes.find(kBegin, at)) != std::string::npos) {
        pem = true;
        const std::size_t end = bytes.find(kEnd, at);
        // A BEGIN with no END stops the scan. Blocks found before it are kept.
        if (end == std::string::npos) break;
        // The block keeps both marker lines, because CRYPT_STRING_BASE64HEADER expects the header
        // and footer around the base64.
        const std::string block = bytes.substr(at, end + kEnd.size() - at);
        DWORD length = 0;
        // Two-call pattern: the first call, with no output buffer, returns the DER length, and the
        // second decodes into a buffer of that length. A block that fails either call is skipped
        // silently.
        if (CryptStringToBinaryA(block.data(), DWORD(block.size()), CRYPT_STRING_BASE64HEADER,
                                 nullptr, &length, nullptr, nullptr)) {
            std::vector<BYTE> der(length);
            if (CryptStringToBinaryA(block.data(), DWORD(block.size()), CRYPT_STRING_BASE64HEADER,
                                     der.data(), &length, nullptr, nullptr))
                add(der.data(), length);
        }
        at = end + kEnd.size();
    }
    // No BEGIN marker at all: the whole file is tried as one DER certificate. If it is not one,
    // added stays 0.
    if (!pem) add(reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
    // A PEM file whose blocks all failed, or a non-certificate file, ends here. The caller sees
    // nullptr just as for an unreadable file.
    if (added == 0) {
        CertCloseStore(store, 0);
        return nullptr;
    }
    return store;
}

// The protocol versions a setting allows; 0 for a setting Schannel cannot speak.
DWORD Protocols(TSSLType type) {
    // LT_all allows only TLS 1.2 and 1.3; older versions are used only when a setting names them.
    // Every other TSSLType value gives 0, which AcquireCredentials turns into a failure.
    switch (type) {
        case TSSLType::LT_all:
            return SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
        case TSSLType::LT_SSLv3:
            return SP_PROT_SSL3_CLIENT;
        case TSSLType::LT_TLSv1:
            return SP_PROT_TLS1_CLIENT;
        case TSSLType::LT_TLSv1_1:
            return SP_PROT_TLS1_1_CLIENT;
        case TSSLType::LT_TLSv1_2:
            return SP_PROT_TLS1_2_CLIENT;
        default:
            return 0;
    }
}

// True for an IPv6 literal or a dotted IPv4 shape. Such hosts get no SNI and are matched against
// the certificate's address names instead of its DNS names.
bool IsAddressLiteral(const std::string& host) {
    if (sock::IsIP6Literal(host)) return true;
    int parts = 0, digits = 0;
    for (char c : host) {
        if (c >= '0' && c <= '9') {
            // More than three digits in one group means the host is not an IPv4 literal.
            if (++digits > 3) return false;
        } else if (c == '.' && digits > 0) {
            ++parts;
            digits = 0;
        } else {
            // Any other character rejects at once. A host name such as "mx1" fails on its first
            // letter.
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

constexpr const char* kTimedOut = "TLS handshake timed out";

// Checks the SSL policy may leave out (the values of the Internet headers, not included here).
constexpr DWORD kIgnoreRevocation = 0x00000080;
// Set only when the chain ends in a CA from CertCAFile, so the policy does not reject a root the
// system itself does not know.
constexpr DWORD kIgnoreUnknownCa = 0x00000100;
// Set only for an address literal, whose match NamesAddress has already checked before the policy
// runs.
constexpr DWORD kIgnoreCommonName = 0x00001000;

}  // namespace

// Borrows the socket from the target and never closes it. It owns the credential handle, the
// security context and the PFX store with its certificate, all released by Free.
class TTlsSchannel : public TTlsLayer {
public:
    // Free releases every handle and returns the socket to blocking mode.
    ~TTlsSchannel() override { Free(); }

    bool Connect(const TTlsTarget& target) override;
    void Shutdown() override;
    TTlsIo SendBuffer(const char* data, int length, int timeoutMs, int& sent) override;
    TTlsIo RecvBuffer(char* data, int length, int timeoutMs, int& received) override;
    int WaitingData() override;
    // True only while TLS is active and VerifyCert was set for the Connect that started it. With
    // VerifyCert off, verified_ stays false.
    bool GetVerifyCert() override { return sslEnabled_ && verified_; }
    std::string LibName() const override { return "tls_schannel"; }
    std::string LibVersion() const override { return "Schannel"; }

private:
    enum class Step { Done, More, Failed };
    void Free();
    bool Fail(SECURITY_STATUS status);
    bool FailText(int code, std::string text);
    bool AcquireCredentials();
    bool Handshake(int timeoutMs);
    bool Verify(const std::string& host);
    // Sends all bytes within the bound; false on failure or time-out (`timedOut` says which).
    bool SendAll(const char* data, std::size_t length, int timeoutMs, bool& timedOut);
    // Reads more encrypted bytes into in_, waiting within the bound: 1 got some, 0 time-out,
    // -1 closed, -2 failure.
    int ReadMore(int timeoutMs);
    // Decrypts what in_ holds into plain_; false on a library failure, `closed` set when the
    // peer ended the session.
    bool DecryptBuffered(bool& closed);

    // Set by Connect. It is switched to non-blocking there and back to blocking in Free.
    TSocketHandle socket_ = kNoSocket;
    CredHandle cred_{};
    // The handles are plain structs with no null value, so this flag is what tells Free whether
    // cred_ must be released.
    bool haveCred_ = false;
    CtxtHandle ctx_{};
    // Same role for ctx_. It is set only after the first InitializeSecurityContextW call has
    // created the context.
    bool haveCtx_ = false;
    HCERTSTORE clientStore_ = nullptr;
    // Points into clientStore_; both are released in Free. paCred in AcquireCredentials points at
    // this member.
    PCCERT_CONTEXT clientCert_ = nullptr;
    // Header, trailer and maximum message sizes, queried once after the handshake. SendBuffer lays
    // out every record with them.
    SecPkgContext_StreamSizes sizes_{};
    std::string in_;     // encrypted bytes not yet decrypted
    std::string plain_;  // decrypted bytes not yet read
    // Set once the peer's close notification has been decrypted. DecryptBuffered then decrypts
    // nothing more.
    bool peerClosed_ = false;
    bool verified_ = false;
};

// Returns a fresh Schannel layer. Nothing in it is active until Connect succeeds.
std::unique_ptr<TTlsLayer> MakeSystemTlsLayer() {
    return std::make_unique<TTlsSchannel>();
}

// Returns the layer to the state before Connect, so Connect can run again on the same object.
// Every failure path runs it through FailText.
void TTlsSchannel::Free() {
    if (haveCtx_) DeleteSecurityContext(&ctx_);
    haveCtx_ = false;
    if (haveCred_) FreeCredentialsHandle(&cred_);
    haveCred_ = false;
    if (clientCert_) CertFreeCertificateContext(clientCert_);
    clientCert_ = nullptr;
    if (clientStore_) CertCloseStore(clientStore_, 0);
    clientStore_ = nullptr;
    // The socket is handed back to the connection in blocking mode. It is not closed here.
    if (socket_ != kNoSocket) sock::SetNonBlocking(socket_, false);
    socket_ = kNoSocket;
    in_.clear();
    plain_.clear();
    peerClosed_ = false;
    verified_ = false;
    // Cleared last. SendBuffer, RecvBuffer and WaitingData check it first, so they refuse to use
    // the freed handles.
    sslEnabled_ = false;
}

// Records the status as the error code with the system's text for it, then frees everything.
bool TTlsSchannel::Fail(SECURITY_STATUS status) {
    return FailText(int(status), SystemText(DWORD(status)));
}

// Records the error before Free, which leaves the error untouched, and returns false so callers
// can write "return FailText(...)".
bool TTlsSchannel::FailText(int code, std::string text) {
    SetError(code, std::move(text));
    Free();
    return false;
}

// Builds the outbound credential: the allowed protocol versions, manual validation, and optionally
// the client certificate taken from PFXfile. On failure, FailText has already freed everything.
bool TTlsSchannel::AcquireCredentials() {
    const DWORD protocols = Protocols(SSLType);
    if (protocols == 0)
        return FailText(-1, "TLS cannot start: this protocol version is not available");
    // Either PEM setting alone is enough to refuse. A client certificate is accepted only as PFX.
    if (!CertificateFile.empty() || !PrivateKeyFile.empty())
        return FailText(-1,
                        "Client certificates in PEM files are not supported on Windows: "
                        "give the certificate and its key as a PFX file (PFXfile)");
    if (!PFXfile.empty()) {
        bool ok = false;
        std::string bytes = ReadWholeFile(PFXfile, ok);
        if (!ok) return FailText(-1, "Cannot read the PFX file " + PFXfile);
        // The blob points into bytes, which lives until the end of this block, past the import
        // call.
        CRYPT_DATA_BLOB blob{DWORD(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
        const std::wstring password = Widen(KeyPassword);
        // CRYPT_USER_KEYSET imports the private key into the current user's key set rather than
        // the machine's.
        clientStore_ = PFXImportCertStore(&blob, password.c_str(), CRYPT_USER_KEYSET);
        if (!clientStore_) {
            const DWORD error = GetLastError();
            // A Win32 error becomes an HRESULT with the system's text. An import that fails
            // without setting one gets a text naming the likely causes instead.
            return error != 0 ? FailText(int(HRESULT_FROM_WIN32(error)),
                                         "Cannot import the PFX file " + PFXfile + ": " +
                                             SystemText(HRESULT_FROM_WIN32(error)))
                              : FailText(-1, "Cannot import the PFX file " + PFXfile +
                                                 " (a wrong password, or a key the system "
                                                 "cannot import)");
        }
        // The certificate that comes with its private key.
        PCCERT_CONTEXT cert = nullptr;
        // Passing the previous context releases it on each step, so when the loop runs out no
        // reference is left.
        while ((cert = CertEnumCertificatesInStore(clientStore_, cert)) != nullptr) {
            DWORD size = 0;
            // Only a certificate that carries key provider information, meaning it has its private
            // key, can serve as the client credential.
            if (CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                                  &size)) {
                clientCert_ = CertDuplicateCertificateContext(cert);
                // After a break the enumeration no longer owns cert. The duplicate keeps its own
                // reference, so the enumerated one is released here.
                CertFreeCertificateContext(cert);
                break;
            }
        }
        if (!clientCert_) return FailText(-1, "The PFX file holds no certificate with its key");
    }
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = protocols;
    // The peer is validated by this layer (Verify), with the trust the settings name.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (clientCert_) {
        cred.cCreds = 1;
        cred.paCred = &clientCert_;
    }
    TimeStamp expiry;
    SECURITY_STATUS status =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &cred, nullptr, nullptr, &cred_, &expiry);
    // The retry applies only to LT_all. An explicitly named version that the system rejects fails
    // at once.
    if (status != SEC_E_OK && SSLType == TSSLType::LT_all) {
        // A system without TLS 1.3 in this interface still speaks 1.2.
        cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        status = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                           SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr, nullptr,
                                           &cred_, &expiry);
    }
    if (status != SEC_E_OK) return Fail(status);
    haveCred_ = true;
    return true;
}

// Order: credentials, then ClientHello, then the bounded handshake, then verification, then stream
// sizes, and only then sslEnabled_. A failure at any step leaves the layer freed and inactive.
bool TTlsSchannel::Connect(const TTlsTarget& target) {
    // Clears anything left by an earlier session on this object, so a retry starts from scratch.
    Free();
    ClearError();
    if (target.socket == kNoSocket)
        return FailText(-1, "TLS cannot start: the connection is not open");
    if (!AcquireCredentials()) return false;
    socket_ = target.socket;
    // Every wait from here on is a bounded sock::Wait instead of a blocking call.
    sock::SetNonBlocking(socket_, true);

    const std::string sni =
        !SNIHost.empty() ? SNIHost : (IsAddressLiteral(target.host) ? std::string() : target.host);
    const std::wstring targetName = Widen(sni);
    const auto start = Clock::now();
    // A timeoutMs of 0 or below means the handshake has no bound.
    const int bound = target.timeoutMs > 0 ? target.timeoutMs : -1;

    // The first message (ClientHello).
    const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                         ISC_REQ_MANUAL_CRED_VALIDATION;
    SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
    DWORD attributes = 0;
    // The first call has no context and no input; it creates ctx_ and yields the ClientHello. Any
    // status other than SEC_I_CONTINUE_NEEDED is a failure.
    SECURITY_STATUS status = InitializeSecurityContextW(
        &cred_, nullptr, targetName.empty() ? nullptr : const_cast<wchar_t*>(targetName.c_str()),
        wanted, 0, 0, nullptr, 0, &ctx_, &outDesc, &attributes, nullptr);
    if (status != SEC_I_CONTINUE_NEEDED) return Fail(status);
    haveCtx_ = true;
    if (outBuffer.cbBuffer > 0 && outBuffer.pvBuffer) {
        bool timedOut = false;
        const bool sent = SendAll(static_cast<const char*>(outBuffer.pvBuffer), outBuffer.cbBuffer,
                                  MsLeft(start, bound), timedOut);
        // The token is freed whether or not the send succeeded.
        FreeContextBuffer(outBuffer.pvBuffer);
        // A socket failure has no TLS status of its own, so SEC_E_INTERNAL_ERROR supplies the code
        // and text.
        if (!sent) return timedOut ? FailText(-1, kTimedOut) : Fail(SEC_E_INTERNAL_ERROR);
    }
    // Handshake gets only what remains of the one bound shared with the ClientHello send.
    if (!Handshake(bound < 0 ? -1 : MsLeft(start, bound))) return false;
    // With VerifyCert off, no check runs: any certificate is accepted, because the credential asks
    // for manual validation.
    if (VerifyCert && !Verify(target.host)) return false;
    verified_ = VerifyCert;
    // SendBuffer needs the header, trailer and maximum message sizes, so a context that cannot
    // report them is useless.
    if (QueryContextAttributesW(&ctx_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK)
        return Fail(SEC_E_INTERNAL_ERROR);
    sslEnabled_ = true;
    return true;
}

// Feeds the server's records from in_ to Schannel until it reports SEC_E_OK. Each token it
// produces is sent back. Bytes left beyond the last handshake message remain in in_ for
// DecryptBuffered.
bool TTlsSchannel::Handshake(int timeoutMs) {
    const auto start = Clock::now();
    const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                         ISC_REQ_MANUAL_CRED_VALIDATION;
    // Starts true so the first round reads the server's answer to the ClientHello, since in_ was
    // emptied by Free.
    bool needMore = true;
    while (true) {
        if (needMore || in_.empty()) {
            // The bound runs from the start of Handshake, so all reads and sends together stay
            // within timeoutMs.
            const int got = ReadMore(MsLeft(start, timeoutMs));
            if (got == 0) return FailText(-1, kTimedOut);
            // The peer closed or the socket failed in the middle of the handshake: no TLS
            // error to tell, the connection reports its own text.
            if (got < 0) return FailText(0, {});
        }
        // The second buffer is where Schannel reports, as SECBUFFER_EXTRA, how many trailing bytes
        // of in_ it did not consume.
        SecBuffer inBuffers[2] = {
            {DWORD(in_.size()), SECBUFFER_TOKEN, in_.data()},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
        SecBuffer outBuffers[2] = {
            {0, SECBUFFER_TOKEN, nullptr},
            {0, SECBUFFER_ALERT, nullptr},
        };
        SecBufferDesc outDesc{SECBUFFER_VERSION, 2, outBuffers};
        DWORD attributes = 0;
        const SECURITY_STATUS status =
            InitializeSecurityContextW(&cred_, &ctx_, nullptr, wanted, 0, 0, &inDesc, 0, nullptr,
                                       &outDesc, &attributes, nullptr);
        // A partial record: in_ is kept whole and the next round appends to it before trying
        // again.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needMore = true;
            continue;
        }
        // Whatever Schannel wants sent (the next handshake message, or an alert) goes out.
        if (outBuffers[0].cbBuffer > 0 && outBuffers[0].pvBuffer) {
            bool timedOut = false;
            const bool sent = SendAll(static_cast<const char*>(outBuffers[0].pvBuffer),
                                      outBuffers[0].cbBuffer, MsLeft(start, timeoutMs), timedOut);
            FreeContextBuffer(outBuffers[0].pvBuffer);
            outBuffers[0].pvBuffer = nullptr;
            // A failed send matters only when the status itself succeeded. With an error status,
            // the Fail below reports that status instead.
            if (!sent && status >= 0) {
                if (outBuffers[1].pvBuffer) FreeContextBuffer(outBuffers[1].pvBuffer);
                return timedOut ? FailText(-1, kTimedOut) : Fail(SEC_E_INTERNAL_ERROR);
            }
        }
        if (outBuffers[1].pvBuffer) FreeContextBuffer(outBuffers[1].pvBuffer);
        if (status < 0) return Fail(status);
        // Bytes beyond this handshake message stay for the next round (or the first read).
        if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0)
            in_.erase(0, in_.size() - inBuffers[1].cbBuffer);
        else
            in_.clear();
        // Done. Any extra bytes, which may already be application records, stay in in_ for the
        // first read.
        if (status == SEC_E_OK) return true;
        // SEC_I_INCOMPLETE_CREDENTIALS also continues the loop. Any other non-error status ends
        // the handshake as a failure.
        if (status != SEC_I_CONTINUE_NEEDED && status != SEC_I_INCOMPLETE_CREDENTIALS)
            return Fail(status);
        // Leftover bytes are tried first, and the socket is read only when nothing is buffered.
        needMore = in_.empty();
        // Checked after each round, so a server that keeps Schannel busy cannot outlast the bound.
        if (timeoutMs >= 0 && MsLeft(start, timeoutMs) == 0) return FailText(-1, kTimedOut);
    }
}

namespace {

// True when the certificate names the address `host` (an IPv4 or IPv6 literal) among its
// alternative names.
bool NamesAddress(PCCERT_CONTEXT cert, const std::string& host) {
    // Resolving the literal turns its text into the binary address that certificate IP entries
    // hold: 4 bytes for IPv4, 16 for IPv6.
    unsigned char want[16];
    std::size_t wantLength = 0;
    TVarSin sin;
    const bool six = sock::IsIP6Literal(host);
    if (sock::Resolve(host.c_str(), "0", six ? TAddrFamily::IP6 : TAddrFamily::IP4, false, sin) !=
        0)
        return false;
    if (six) {
        std::memcpy(want, &reinterpret_cast<const sockaddr_in6*>(sin.addr)->sin6_addr, 16);
        wantLength = 16;
    } else {
        std::memcpy(want, &reinterpret_cast<const sockaddr_in*>(sin.addr)->sin_addr, 4);
        wantLength = 4;
    }
    // DNS names and other entry types in the extension are ignored. A certificate without the
    // extension never names an address.
    const CERT_EXTENSION* ext = CertFindExtension(
        szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
    if (!ext) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    // CRYPT_DECODE_ALLOC_FLAG makes the decoder allocate the result, which LocalFree releases
    // below.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                             ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& e = names->rgAltEntry[i];
        // The length must match too, so an IPv4 host never matches a 16-byte IPv6 entry even when
        // some bytes agree.
        found = e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == wantLength &&
                std::memcmp(e.IPAddress.pbData, want, wantLength) == 0;
    }
    LocalFree(names);
    return found;
}

// The error of a chain's trust status, apart from revocation that could not be checked
// (revocation is not checked on either system).
DWORD TrustError(DWORD status) {
    // With both revocation bits cleared, only real trust faults remain. The first match wins: for
    // example, a status with both NOT_TIME_VALID and UNTRUSTED_ROOT gives CERT_E_EXPIRED.
    status &= ~DWORD(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
    if (status == 0) return 0;
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) return DWORD(CERT_E_EXPIRED);
    if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) return DWORD(CERT_E_UNTRUSTEDROOT);
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return DWORD(CERT_E_WRONG_USAGE);
    // Any fault not listed above is reported as a chain that could not be built.
    return DWORD(CERT_E_CHAINING);
}

}  // namespace

// Builds the server's chain, then decides trust: either by the system alone or by CertCAFile
// alone. It then checks address names itself, runs the SSL policy for host names, and finally
// releases every object on every path.
bool TTlsSchannel::Verify(const std::string& host) {
    PCCERT_CONTEXT server = nullptr;
    // This reference to the server certificate is released at the end, and also on the early
    // CA-file failure path.
    SECURITY_STATUS status =
        QueryContextAttributesW(&ctx_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server);
    // A successful query that returns no certificate is reported with the text for
    // SEC_E_NO_CREDENTIALS.
    if (status != SEC_E_OK || !server)
        return Fail(status != SEC_E_OK ? status : SEC_E_NO_CREDENTIALS);

    HCERTSTORE caStore = nullptr;
    if (!CertCAFile.empty()) {
        caStore = LoadCaStore(CertCAFile);
        if (!caStore) {
            CertFreeCertificateContext(server);
            return FailText(-1, "Cannot load the CA certificates of " + CertCAFile);
        }
    }
    // The chain from the server's certificate up, with the certificates it sent along and
    // those of the CA file as candidates.
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Used as is only if the collection cannot be opened. Otherwise it is replaced by the
    // collection of both stores.
    HCERTSTORE extra = caStore ? caStore : server->hCertStore;
    HCERTSTORE collection = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (collection) {
        CertAddStoreToCollection(collection, server->hCertStore, 0, 0);
        if (caStore) CertAddStoreToCollection(collection, caStore, 0, 0);
        extra = collection;
    }
    const bool built =
        CertGetCertificateChain(nullptr, server, nullptr, extra, &chainPara, 0, nullptr, &chain);
    DWORD error = built ? 0 : DWORD(HRESULT_FROM_WIN32(GetLastError()));
    DWORD ignore = 0;
    if (built && caStore) {
        // Only a chain that ends in a CA of the file is trusted, and that CA is trusted for it
        // whether or not the system knows it.
        error = DWORD(CERT_E_UNTRUSTEDROOT);
        if (chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
            const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
            // The last element of the first simple chain is the chain's top, whether the system
            // trusts it or not.
            PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
            // CERT_FIND_EXISTING matches that very certificate in the CA store. A root that is
            // merely named the same does not match.
            PCCERT_CONTEXT match = CertFindCertificateInStore(caStore, X509_ASN_ENCODING, 0,
                                                              CERT_FIND_EXISTING, root, nullptr);
            if (match) {
                CertFreeCertificateContext(match);
                // The untrusted-root bit is removed because the file vouches for this root.
                // Expiry, usage and other faults still fail the chain.
                error = TrustError(chain->TrustStatus.dwErrorStatus &
                                   ~DWORD(CERT_TRUST_IS_UNTRUSTED_ROOT));
                ignore = kIgnoreUnknownCa;
            }
        }
    } else if (built) {
        // The system's trust alone: the chain must end in a root it trusts.
        error = TrustError(chain->TrustStatus.dwErrorStatus);
    }
    // An address is checked against the certificate's address names here; the policy checks
    // host names.
    const bool literal = IsAddressLiteral(host);
    // An address literal that is absent from the certificate's IP entries fails here, before the
    // policy runs.
    if (built && error == 0 && literal && !NamesAddress(server, host))
        error = DWORD(CERT_E_CN_NO_MATCH);
    if (built && error == 0) {
        // The SSL policy: a server certificate, valid now, naming the host.
        const std::wstring name = Widen(host);
        HTTPSPolicyCallbackData https{};
        https.cbStruct = sizeof https;
        https.dwAuthType = AUTHTYPE_SERVER;
        // Revocation is never checked. The common name is skipped for literals, which were matched
        // above, and unknown CAs are skipped for a CA-file root.
        https.fdwChecks = ignore | kIgnoreRevocation | (literal ? kIgnoreCommonName : 0);
        https.pwszServerName = const_cast<wchar_t*>(name.c_str());
        CERT_CHAIN_POLICY_PARA policyPara{};
        policyPara.cbSize = sizeof policyPara;
        policyPara.pvExtraPolicyPara = &https;
        CERT_CHAIN_POLICY_STATUS policy{};
        policy.cbSize = sizeof policy;
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &policy))
            error = DWORD(HRESULT_FROM_WIN32(GetLastError()));
        else
            error = policy.dwError;
    }
    if (chain) CertFreeCertificateChain(chain);
    if (collection) CertCloseStore(collection, 0);
    if (caStore) CertCloseStore(caStore, 0);
    CertFreeCertificateContext(server);
    // The single error decided above becomes the connection's error, with the system's text or
    // KnownText's.
    if (error != 0) return FailText(int(error), SystemText(error));
    return true;
}

// Loops until every byte is out. It waits for writability only when the socket would block, and
// each wait uses what is left of the bound.
bool TTlsSchannel::SendAll(const char* data, std::size_t length, int timeoutMs, bool& timedOut) {
    const auto start = Clock::now();
    timedOut = false;
    std::size_t pos = 0;
    while (pos < length) {
        int error = 0;
        const long n = sock::SendSome(socket_, data + pos, length - pos, true, error);
        if (n > 0) {
            pos += std::size_t(n);
            continue;
        }
        // Only a real socket error ends the send. A would-block, an interruption or a zero-byte
        // send leads to a wait.
        if (n < 0 && error != WSAEWOULDBLOCK && error != WSAEINTR) return false;
        const int left = MsLeft(start, timeoutMs);
        // A bound of 0, as Shutdown passes, allows one immediate attempt and gives up at the first
        // would-block.
        if (left == 0 || sock::Wait(socket_, true, left, error) == 0) {
            timedOut = true;
            return false;
        }
    }
    return true;
}

// Appends at most one chunk per call, whatever is available up to the buffer size. Callers loop
// until enough has arrived.
int TTlsSchannel::ReadMore(int timeoutMs) {
    const auto start = Clock::now();
    while (true) {
        char buffer[16384 + 512];
        int error = 0;
        const long n = sock::RecvSome(socket_, buffer, sizeof buffer, error);
        if (n > 0) {
            in_.append(buffer, std::size_t(n));
            return 1;
        }
        // An orderly close and a reset (next line) both count as closed, which RecvBuffer turns
        // into TTlsIo::Closed.
        if (n == 0) return -1;
        if (error == WSAECONNRESET) return -1;
        if (error != WSAEWOULDBLOCK) return -2;
        const int left = MsLeft(start, timeoutMs);
        // Reached when the bound is already spent, before the wait below.
        if (left == 0) return 0;
        const int rc = sock::Wait(socket_, false, left, error);
        if (rc == 0) return 0;
        if (rc < 0) return -2;
    }
}

// Decrypts records from in_ until plain_ holds something, in_ is empty, a record is incomplete, or
// the peer has closed. The error is set without Free, so the session stays.
bool TTlsSchannel::DecryptBuffered(bool& closed) {
    closed = peerClosed_;
    while (plain_.empty() && !in_.empty() && !peerClosed_) {
        // Schannel decrypts in place and reports header, data, trailer and any unconsumed bytes in
        // these four buffers.
        SecBuffer buffers[4] = {
            {DWORD(in_.size()), SECBUFFER_DATA, in_.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&ctx_, &desc, 0, nullptr);
        // The partial record stays in in_, and true is returned with plain_ still empty, so the
        // caller reads more.
        if (status == SEC_E_INCOMPLETE_MESSAGE) return true;
        if (status == SEC_I_CONTEXT_EXPIRED) {
            // The peer's close notification.
            peerClosed_ = closed = true;
            in_.clear();
            return true;
        }
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
            SetError(int(status), SystemText(DWORD(status)));
            return false;
        }
        // The data and extra buffers point into in_, so both are copied out before in_ is
        // replaced.
        std::string extra;
        for (const auto& b : buffers) {
            if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0)
                plain_.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0)
                extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        }
        in_ = std::move(extra);
        // The data of this record is already in plain_. Only the handshake part still has to be
        // handed to Schannel.
        if (status == SEC_I_RENEGOTIATE) {
            // A handshake message after the handshake (a session ticket of TLS 1.3): Schannel
            // takes it through the handshake call; renegotiation proper is refused.
            SecBuffer inBuffers[2] = {
                {DWORD(in_.size()), SECBUFFER_TOKEN, in_.empty() ? nullptr : in_.data()},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
            SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
            DWORD attributes = 0;
            const SECURITY_STATUS again = InitializeSecurityContextW(
                &cred_, &ctx_, nullptr,
                ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                    ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION,
                0, 0, &inDesc, 0, nullptr, &outDesc, &attributes, nullptr);
            if (outBuffer.pvBuffer) FreeContextBuffer(outBuffer.pvBuffer);
            // Any outcome other than SEC_E_OK fails the read, with the status prefixed by the
            // refusal text.
            if (again != SEC_E_OK) {
                SetError(int(again), "TLS renegotiation refused: " + SystemText(DWORD(again)));
                return false;
            }
            // Same trimming as in Handshake: only the bytes Schannel reports as extra are kept.
            if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0)
                in_.erase(0, in_.size() - inBuffers[1].cbBuffer);
            else
                in_.clear();
        }
    }
    return true;
}

// Returns buffered plain text first. Otherwise it decrypts what is already in in_, and only then
// reads the socket. All waits share one bound from the start of the call.
TTlsIo TTlsSchannel::RecvBuffer(char* data, int length, int timeoutMs, int& received) {
    received = 0;
    if (!sslEnabled_) {
        SetError(-1, "TLS is not active");
        return TTlsIo::Failed;
    }
    ClearError();
    const auto start = Clock::now();
    while (plain_.empty()) {
        bool closed = false;
        if (!DecryptBuffered(closed)) return TTlsIo::Failed;
        if (!plain_.empty()) break;
        // The peer's close notification, with nothing left to hand out.
        if (closed) return TTlsIo::Closed;
        const int got = ReadMore(MsLeft(start, timeoutMs));
        if (got == 0) return TTlsIo::TimedOut;
        // A peer that closes without a close notification ends the session like one that
        // sends it.
        if (got == -1) return TTlsIo::Closed;
        if (got < 0) {
            SetError(-1, "TLS read failed");
            return TTlsIo::Failed;
        }
    }
    // Example: plain_ holds 100 bytes and length is 40, so 40 are copied and 60 stay for the next
    // call or WaitingData. A negative length copies nothing and still returns Ok.
    const std::size_t n = std::min<std::size_t>(plain_.size(), std::size_t(std::max(length, 0)));
    std::memcpy(data, plain_.data(), n);
    plain_.erase(0, n);
    received = int(n);
    return TTlsIo::Ok;
}

// Encrypts and sends at most one record per call. sent tells the caller how much of data was
// taken, so longer data needs repeated calls.
TTlsIo TTlsSchannel::SendBuffer(const char* data, int length, int timeoutMs, int& sent) {
    sent = 0;
    if (!sslEnabled_) {
        SetError(-1, "TLS is not active");
        return TTlsIo::Failed;
    }
    ClearError();
    const auto start = Clock::now();
    // One record: header, at most the largest message, trailer.
    const std::size_t piece =
        std::min<std::size_t>(std::size_t(std::max(length, 0)), sizes_.cbMaximumMessage);
    std::string record(sizes_.cbHeader + piece + sizes_.cbTrailer, '\0');
    // The plain text sits between the header and trailer space, because EncryptMessage works in
    // place inside record.
    std::memcpy(record.data() + sizes_.cbHeader, data, piece);
    SecBuffer buffers[4] = {
        {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {DWORD(piece), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
        {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + piece},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = EncryptMessage(&ctx_, 0, &desc, 0);
    if (status != SEC_E_OK) {
        SetError(int(status), SystemText(DWORD(status)));
        return TTlsIo::Failed;
    }
    // The sizes come from the buffers after encryption, since EncryptMessage may leave the trailer
    // shorter than cbTrailer.
    const std::size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    bool timedOut = false;
    if (!SendAll(record.data(), total, MsLeft(start, timeoutMs), timedOut)) {
        if (timedOut) return TTlsIo::TimedOut;
        SetError(-1, "TLS write failed");
        return TTlsIo::Failed;
    }
    // Only a record that went out whole counts as sent.
    sent = int(piece);
    return TTlsIo::Ok;
}

// Decrypts records already received, so data that arrived ahead of the reader is reported without
// touching the socket.
int TTlsSchannel::WaitingData() {
    if (!sslEnabled_) return 0;
    bool closed = false;
    if (plain_.empty() && !in_.empty()) DecryptBuffered(closed);
    // Capped at INT_MAX for the int result.
    return int(std::min<std::size_t>(plain_.size(), 0x7fffffff));
}

// Sends a close notification when TLS is active, then always frees. The connection's socket is
// left open, back in blocking mode.
void TTlsSchannel::Shutdown() {
    if (sslEnabled_ && haveCtx_) {
        // One close notification; the peer's answer is not waited for.
        DWORD type = SCHANNEL_SHUTDOWN;
        SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
        SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
        if (ApplyControlToken(&ctx_, &controlDesc) == SEC_E_OK) {
            SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
            DWORD attributes = 0;
            const SECURITY_STATUS status = InitializeSecurityContextW(
                &cred_, &ctx_, nullptr,
                ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                    ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM,
                0, 0, nullptr, 0, nullptr, &outDesc, &attributes, nullptr);
            if (status >= 0 && outBuffer.pvBuffer && outBuffer.cbBuffer > 0) {
                bool timedOut = false;
                // A bound of 0 allows a single attempt. A peer that is not reading cannot stall
                // the shutdown, and a failed send is ignored.
                SendAll(static_cast<const char*>(outBuffer.pvBuffer), outBuffer.cbBuffer, 0,
                        timedOut);
            }
            if (outBuffer.pvBuffer) FreeContextBuffer(outBuffer.pvBuffer);
        }
    }
    // Runs even when TLS never became active, so Shutdown also clears what a failed or unfinished
    // Connect left behind.
    Free();
}

}  // namespace lmv::mail
