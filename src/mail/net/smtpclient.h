// The client side of SMTP: greeting, EHLO with its capabilities (HELO as the fallback),
// STARTTLS, AUTH PLAIN / LOGIN / CRAM-MD5, SIZE, enhanced status codes, the envelope, the
// message data with dot-stuffing, and QUIT. One command and one reply per call.
//
// Failures: nothing throws. Each operation returns false when the server's reply is not the
// one it needs or the connection failed; the reply is kept in ResultCode, ResultString,
// FullResult and EnhCode1-3 (code 0 and one empty line when the connection failed), and the
// network error in Sock.LastError / Sock.LastErrorDesc. Passwords and the AUTH exchange never
// reach OnDialogue or any text the client produces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/LineList.h"
#include "mail/net/netclient.h"
#include "mail/net/tcpconnection.h"

namespace lmv::mail {

class TSmtpClient : public TNetClient {
public:
    // A client whose connection runs TLS over OpenSSL.
    TSmtpClient();
    // A client over the given TLS layer (the base TTlsLayer is the layer without TLS).
    explicit TSmtpClient(std::unique_ptr<TTlsLayer> tls);

    // Connects (closing any earlier connection without QUIT), reads the greeting, says EHLO
    // (HELO when refused), switches to TLS with STARTTLS when AutoTLS asks and the server
    // offers it, authenticates when a user name or password is set, and reads SIZE.
    // True when connected, greeted with 220, EHLO or HELO accepted and, when tried, STARTTLS
    // succeeded; whether authentication succeeded is told by AuthDone alone.
    bool Login();
    // QUIT; true on 221. The connection is closed in every case.
    bool Logout();
    // RSET / NOOP; true on 2xx.
    bool Reset();
    bool NoOp();
    // "MAIL FROM:<value>", with " SIZE=<size>" when the server announced SIZE and size > 0.
    // False without sending anything when `value` holds a line break.
    bool MailFrom(const std::string& value, std::int64_t size);
    // "RCPT TO:<value>"; false without sending anything when `value` holds a line break.
    bool MailTo(const std::string& value);
    // DATA, the lines (dot-stuffed, sent in batches of whole lines cut at 1500 characters)
    // and the final "."; true when DATA got 354 and the final reply is 2xx. A line break inside
    // a line ends that line, so no line can end the data early.
    bool MailData(std::span<const std::string> lines);
    // The same for an encoded message's lines, sent straight from the message's storage.
    bool MailData(const LineList& lines);
    // ETRN / VRFY; true on 250 to 259. False without sending when `value` holds a line break.
    bool Etrn(const std::string& value);
    bool Verify(const std::string& value);
    // STARTTLS when the server offers it; true when it replied 220 and TLS started.
    bool StartTLS();

    // The first capability line that begins with `value` (letter case ignored), or empty.
    std::string FindCap(std::string_view value) const;
    // The text of the current enhanced status code, e.g. "Success-Destination mailbox
    // address valid".
    std::string EnhCodeString() const;

    // Reads one reply (all its continuation lines); returns ResultCode.
    int ReadReply();
    // Sets EnhCode1-3 from a reply line such as "250 2.1.0 Sender ok" (all 0 when it has none).
    void ParseEnhancedCode(const std::string& line);

    TTcpConnection Sock;
    int ResultCode = 0;
    std::string ResultString;
    std::vector<std::string> FullResult;
    std::vector<std::string> ESMTPcap;
    bool ESMTP = false;
    bool AuthDone = false;
    bool ESMTPSize = false;
    int MaxSize = 0;
    int EnhCode1 = 0, EnhCode2 = 0, EnhCode3 = 0;
    std::string SystemName;
    bool AutoTLS = false;
    bool FullSSL = false;

    // Called with every command line sent (fromServer false) and every reply line read (true),
    // as text; AUTH commands and responses arrive masked. Message data lines are not passed.
    std::function<void(bool fromServer, const std::string& line)> OnDialogue;

private:
    bool OpenConnection();
    void SendCommand(std::string_view command, std::string_view shown = {});
    bool Command(std::string_view command, int low, int high);
    bool RefuseArgument(std::string_view value);
    void EnumCap();
    int HandshakeBound() const;
    bool AuthPlain();
    bool AuthLogin();
    bool AuthCramMd5();
    template <typename Lines>
    bool SendData(const Lines& lines);
};

}  // namespace lmv::mail
