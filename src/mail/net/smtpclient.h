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
    // QUIT; true on 221. The connection is closed in every case. Nothing is sent when the
    // connection has failed already.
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

    // Reads one reply (all its continuation lines, within Timeout as a whole, at most
    // limits::kMaxReplyLines lines and limits::kMaxReplyBytes bytes); returns ResultCode.
    // A failed or timed-out read closes the connection: nothing more is sent on it.
    int ReadReply();

    // An open connection that has not failed.
    bool Connected() const;
    // Why the last operation failed, in words for a log: the client's own refusal (see
    // LastFailure), else the network error ("Network error 10060: Connection timed out"),
    // else the server's reply lines joined by line breaks.
    std::string FailureText() const;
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
    // Authentication over a connection without TLS. Off: credentials go out only through
    // TLS, or to a server on this computer (a loopback address), where nothing crosses a
    // network.
    bool AllowPlainAuth = false;
    // A server on a loopback address counts as this computer (off only in tests that play a
    // remote server on loopback).
    bool TrustLoopback = true;
    // The client's own reason for refusing to go on (data slipped in after STARTTLS, no
    // encryption for credentials, an oversized reply); cleared when a connection opens.
    std::string LastFailure;
    // The final "." of the message data went out in the last MailData: the server may have
    // taken the message, whatever its reply, so the transaction must not be repeated.
    bool DataEndSent = false;

    // Called with every command line sent (fromServer false) and every reply line read (true),
    // as text; AUTH commands and responses arrive masked. Message data lines are not passed.
    std::function<void(bool fromServer, const std::string& line)> OnDialogue;

private:
    bool OpenConnection();
    bool PeerIsLoopback() const;
    void Break();
    void Refuse(std::string reason);
    void RestoreBrokenError();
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

    int brokenError_ = 0;
    std::string brokenDesc_;
};

}  // namespace lmv::mail
