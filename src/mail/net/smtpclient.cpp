// The SMTP client: commands out, replies in, everything through the owned connection.
#include "mail/net/smtpclient.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>

#include "mail/mime/codecs.h"
#include "mail/net/digests.h"
#include "mail/net/netlimits.h"
#include "mail/net/sockapi.h"
#include "platform/asciitext.h"
#include "platform/codepage.h"

namespace lmv::mail {

namespace {

constexpr const char* kMasked = "****";
// Message data goes out in batches of whole lines cut at this many characters.
constexpr std::size_t kDataBatch = 1500;

// A decimal number with an optional sign, or `fallback` when the text is not one.
std::int64_t NumberOr(std::string_view s, std::int64_t fallback) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return fallback;
    return value;
}

bool Is2xx(int code) {
    return code / 100 == 2;
}

// The lines of one data line: a CR, LF or CR LF inside it ends a line of its own.
template <typename Fn>
void ForEachDataLine(std::string_view line, Fn&& fn) {
    std::string_view rest(line);
    while (true) {
        auto at = rest.find_first_of("\r\n");
        if (at == std::string_view::npos) {
            fn(rest);
            return;
        }
        fn(rest.substr(0, at));
        std::size_t skip =
            (rest[at] == '\r' && at + 1 < rest.size() && rest[at + 1] == '\n') ? 2 : 1;
        rest.remove_prefix(at + skip);
    }
}

struct EnhText {
    int subject, detail;
    const char* text;
};

constexpr EnhText kEnhTexts[] = {
    {0, 0, "Other undefined Status"},
    {1, 0, "Other address status"},
    {1, 1, "Bad destination mailbox address"},
    {1, 2, "Bad destination system address"},
    {1, 3, "Bad destination mailbox address syntax"},
    {1, 4, "Destination mailbox address ambiguous"},
    {1, 5, "Destination mailbox address valid"},
    {1, 6, "Mailbox has moved"},
    {1, 7, "Bad sender's mailbox address syntax"},
    {1, 8, "Bad sender's system address"},
    {2, 0, "Other or undefined mailbox status"},
    {2, 1, "Mailbox disabled, not accepting messages"},
    {2, 2, "Mailbox full"},
    {2, 3, "Message Length exceeds administrative limit"},
    {2, 4, "Mailing list expansion problem"},
    {3, 0, "Other or undefined mail system status"},
    {3, 1, "Mail system full"},
    {3, 2, "System not accepting network messages"},
    {3, 3, "System not capable of selected features"},
    {3, 4, "Message too big for system"},
    {3, 5, "System incorrectly configured"},
    {4, 0, "Other or undefined network or routing status"},
    {4, 1, "No answer from host"},
    {4, 2, "Bad connection"},
    {4, 3, "Routing server failure"},
    {4, 4, "Unable to route"},
    {4, 5, "Network congestion"},
    {4, 6, "Routing loop detected"},
    {4, 7, "Delivery time expired"},
    {5, 0, "Other or undefined protocol status"},
    {5, 1, "Invalid command"},
    {5, 2, "Syntax error"},
    {5, 3, "Too many recipients"},
    {5, 4, "Invalid command arguments"},
    {5, 5, "Wrong protocol version"},
    {6, 0, "Other or undefined media error"},
    {6, 1, "Media not supported"},
    {6, 2, "Conversion required and prohibited"},
    {6, 3, "Conversion required but not supported"},
    {6, 4, "Conversion with loss performed"},
    {6, 5, "Conversion failed"},
    {7, 0, "Other or undefined security status"},
    {7, 1, "Delivery not authorized, message refused"},
    {7, 2, "Mailing list expansion prohibited"},
    {7, 3, "Security conversion required but not possible"},
    {7, 4, "Security features not supported"},
    {7, 5, "Cryptographic failure"},
    {7, 6, "Cryptographic algorithm not supported"},
    {7, 7, "Message integrity failure"},
};

}  // namespace

TSmtpClient::TSmtpClient() : TSmtpClient(nullptr) {}

TSmtpClient::TSmtpClient(std::unique_ptr<TTlsLayer> tls) : Sock(tls ? std::move(tls) : nullptr) {
    Timeout = limits::kReplyMs;
    TargetPort = "25";
    Sock.Owner = this;
    Sock.ConvertLineEnd = true;
    // A reply line is bounded in size and, as a whole, in time: a server that drips one byte
    // at a time cannot stretch one line past the reply's time-out.
    Sock.MaxLineLength = int(limits::kMaxReplyLineBytes);
    Sock.InterPacketTimeout = false;
    Sock.SendTimeout = limits::kWriteMs;
    SystemName = TTcpConnection::LocalName();
}

bool TSmtpClient::Connected() const {
    return Sock.Socket() != kNoSocket;
}

void TSmtpClient::Break() {
    // The first failure is what people need to see; later steps only meet a closed line.
    if (brokenError_ == 0) {
        brokenError_ = Sock.LastError != 0 ? Sock.LastError : WSAENOTCONN;
        brokenDesc_ = Sock.LastError != 0 ? Sock.LastErrorDesc : GetErrorDesc(WSAENOTCONN);
    }
    Sock.AbortSocket();
}

void TSmtpClient::Refuse(std::string reason) {
    LastFailure = std::move(reason);
    Break();
}

void TSmtpClient::RestoreBrokenError() {
    Sock.LastError = brokenError_ != 0 ? brokenError_ : WSAENOTCONN;
    Sock.LastErrorDesc = brokenError_ != 0 ? brokenDesc_ : GetErrorDesc(WSAENOTCONN);
}

void TSmtpClient::SendCommand(std::string_view command, std::string_view shown) {
    // Nothing goes out on a connection that failed or timed out: its replies could no longer
    // be told apart, and every further wait on it would be a wait for nothing.
    if (!Connected()) {
        RestoreBrokenError();
        return;
    }
    // Commands travel in the single-byte code page the servers have always received.
    std::string wire = platform::Utf8ToAnsi(command);
    wire += "\r\n";
    Sock.SendString(wire);
    if (OnDialogue && Sock.LastError == 0)
        OnDialogue(false, std::string(shown.empty() ? command : shown));
    if (Sock.LastError != 0) Break();
}

int TSmtpClient::ReadReply() {
    FullResult.clear();
    ResultCode = 0;
    if (!Connected()) {
        RestoreBrokenError();
        ResultString.clear();
        FullResult.emplace_back();
        EnhCode1 = EnhCode2 = EnhCode3 = 0;
        return 0;
    }
    // The reply as a whole, all its lines, within Timeout; and no more lines or bytes than a
    // server has any reason to send.
    const auto started = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    while (true) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
        const int left = Timeout < 0 ? -1 : int(std::max<long long>(0, Timeout - spent));
        std::string line = platform::AnsiToUtf8(Sock.RecvString(left));
        if (OnDialogue) OnDialogue(true, line);
        bytes += line.size() + 2;
        ResultString = line;
        FullResult.push_back(std::move(line));
        if (Sock.LastError != 0) break;
        if (FullResult.size() > std::size_t(limits::kMaxReplyLines) ||
            bytes > limits::kMaxReplyBytes) {
            Sock.LastError = WSAENOBUFS;
            Sock.LastErrorDesc = GetErrorDesc(WSAENOBUFS);
            Refuse("The server's reply exceeded " + std::to_string(limits::kMaxReplyLines) +
                   " lines or " + std::to_string(limits::kMaxReplyBytes) + " bytes");
            break;
        }
        if (ResultString.find('-') != 3) break;
    }
    if (Sock.LastError != 0) Break();
    const std::string& first = FullResult.front();
    // A reply cut short by a failure is no reply: its first line's code must not pass a step.
    if (Sock.LastError == 0 && first.size() >= 3 &&
        std::all_of(first.begin(), first.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        ResultCode = (first[0] - '0') * 100 + (first[1] - '0') * 10 + (first[2] - '0');
    ParseEnhancedCode(first);
    return ResultCode;
}

void TSmtpClient::ParseEnhancedCode(const std::string& line) {
    EnhCode1 = EnhCode2 = EnhCode3 = 0;
    std::string_view s = line.size() > 4 ? std::string_view(line).substr(4) : std::string_view();
    auto dot = s.find('.');
    if (dot == std::string_view::npos) return;
    auto part = platform::Trim(s.substr(0, dot));
    if (part.size() != 1 || part[0] < '1' || part[0] > '9') return;
    int cls = part[0] - '0';
    s = platform::Trim(s.substr(dot + 1));
    dot = s.find('.');
    if (dot == std::string_view::npos) return;
    part = platform::Trim(s.substr(0, dot));
    if (part.empty() || part.size() > 3) return;
    int subject = int(NumberOr(part, 0));
    s = platform::Trim(s.substr(dot + 1));
    auto space = s.find(' ');
    part = platform::Trim(space == std::string_view::npos ? s : s.substr(0, space));
    if (part.empty() || part.size() > 3) return;
    int detail = int(NumberOr(part, 0));
    EnhCode1 = cls;
    EnhCode2 = subject;
    EnhCode3 = detail;
}

std::string TSmtpClient::EnhCodeString() const {
    std::string prefix;
    switch (EnhCode1) {
        case 2:
            prefix = "Success-";
            break;
        case 4:
            prefix = "Persistent Transient Failure-";
            break;
        case 5:
            prefix = "Permanent Failure-";
            break;
        default:
            prefix =
                "??"
                "?-";
            break;  // split: "??-" would read as a trigraph
    }
    for (const auto& e : kEnhTexts)
        if (e.subject == EnhCode2 && e.detail == EnhCode3) return prefix + e.text;
    return prefix;
}

std::string TSmtpClient::FindCap(std::string_view value) const {
    std::string wanted = platform::AsciiUpper(value);
    for (const auto& cap : ESMTPcap)
        if (platform::AsciiUpper(cap).starts_with(wanted)) return cap;
    return {};
}

void TSmtpClient::EnumCap() {
    ESMTPcap.clear();
    for (std::size_t i = 1; i < FullResult.size(); ++i)
        ESMTPcap.push_back(FullResult[i].size() > 4 ? FullResult[i].substr(4) : std::string());
}

int TSmtpClient::HandshakeBound() const {
    // Without a connection time-out of its own, the handshake gets the same bound as any wait
    // for reply data, so a peer that never answers cannot hold the monitor for ever.
    return Sock.ConnectionTimeout > 0 ? Sock.ConnectionTimeout : std::max(Timeout, 0);
}

bool TSmtpClient::OpenConnection() {
    Sock.CloseSocket();
    brokenError_ = 0;
    brokenDesc_.clear();
    LastFailure.clear();
    Sock.Bind(IPInterface, "0");
    if (Sock.LastError == 0) Sock.Connect(TargetHost, TargetPort);
    if (Sock.LastError == 0 && FullSSL) Sock.SSLDoConnect(HandshakeBound());
    if (Sock.LastError != 0) Break();
    return Sock.LastError == 0;
}

bool TSmtpClient::Login() {
    ESMTP = true;
    AuthDone = false;
    ESMTPcap.clear();
    ESMTPSize = false;
    MaxSize = 0;
    if (!OpenConnection()) return false;
    if (ReadReply() != 220) return false;
    SendCommand("EHLO " + SystemName);
    int code = ReadReply();
    if (code < 250 || code > 259) {
        ESMTP = false;
        SendCommand("HELO " + SystemName);
        code = ReadReply();
        if (code < 250 || code > 259) return false;
    }
    if (!ESMTP) return true;
    EnumCap();
    if (!FullSSL && AutoTLS && !FindCap("STARTTLS").empty()) {
        if (!StartTLS()) return false;
        SendCommand("EHLO " + SystemName);
        code = ReadReply();
        if (code < 250 || code > 259) return false;
        EnumCap();
    }
    if (!UserName.empty() || !Password.empty()) {
        // Credentials never cross a network in the clear: a peer that hides STARTTLS from the
        // capabilities (or offers no TLS at all) gets no password.
        if (!Sock.SSL().SSLEnabled() && !AllowPlainAuth && !PeerIsLoopback()) {
            Refuse(
                "Login not attempted: the connection is not encrypted (the server offered no "
                "STARTTLS), and the password is never sent in the clear");
            return false;
        }
        std::string auth = FindCap("AUTH ");
        if (auth.empty()) auth = FindCap("AUTH=");
        if (!auth.empty()) {
            std::string mechanisms = platform::AsciiUpper(auth);
            if (mechanisms.find("PLAIN") != std::string::npos) AuthDone = AuthPlain();
            if (!AuthDone && mechanisms.find("LOGIN") != std::string::npos) AuthDone = AuthLogin();
            if (!AuthDone && mechanisms.find("CRAM-MD5") != std::string::npos)
                AuthDone = AuthCramMd5();
        }
    }
    std::string size = FindCap("SIZE");
    if (!size.empty()) {
        ESMTPSize = true;
        std::int64_t value =
            NumberOr(size.size() > 5 ? std::string_view(size).substr(5) : std::string_view(), 0);
        MaxSize = value >= INT32_MIN && value <= INT32_MAX ? int(value) : 0;
    }
    return true;
}

bool TSmtpClient::AuthPlain() {
    std::string token(1, '\0');
    token += platform::Utf8ToAnsi(UserName);
    token += '\0';
    token += platform::Utf8ToAnsi(Password);
    SendCommand("AUTH PLAIN " + Base64Encode(token), "AUTH PLAIN ****");
    return ReadReply() == 235;
}

bool TSmtpClient::AuthLogin() {
    SendCommand("AUTH LOGIN");
    if (ReadReply() != 334) return false;
    SendCommand(Base64Encode(platform::Utf8ToAnsi(UserName)), kMasked);
    if (ReadReply() != 334) return false;
    SendCommand(Base64Encode(platform::Utf8ToAnsi(Password)), kMasked);
    return ReadReply() == 235;
}

bool TSmtpClient::AuthCramMd5() {
    SendCommand("AUTH CRAM-MD5");
    if (ReadReply() != 334) return false;
    std::string challenge =
        Base64Decode(ResultString.size() > 4 ? std::string_view(ResultString).substr(4) : "");
    std::string digest = HmacMd5(challenge, platform::Utf8ToAnsi(Password));
    std::string response = platform::Utf8ToAnsi(UserName) + " " + HexLower(digest);
    SendCommand(Base64Encode(response), kMasked);
    return ReadReply() == 235;
}

bool TSmtpClient::StartTLS() {
    if (FindCap("STARTTLS").empty()) return false;
    SendCommand("STARTTLS");
    if (ReadReply() != 220) return false;
    // Nothing may follow the 220 before the handshake: bytes there were never protected, and
    // a man in the middle would use them to answer the next commands himself.
    if (Sock.UnreadBytes() > 0) {
        Refuse("TLS not started: the server sent data after its reply to STARTTLS");
        return false;
    }
    if (Sock.LastError == 0) Sock.SSLDoConnect(HandshakeBound());
    if (Sock.LastError != 0) Break();
    return Sock.LastError == 0;
}

bool TSmtpClient::PeerIsLoopback() const {
    if (!TrustLoopback) return false;
    const TVarSin& peer = Sock.RemoteSin();
    if (peer.Family() == TAddrFamily::IP4) return peer.IP().starts_with("127.");
    if (peer.Family() == TAddrFamily::IP6) return peer.IP() == "::1";
    return false;
}

std::string TSmtpClient::FailureText() const {
    if (!LastFailure.empty()) return LastFailure;
    const int error = Sock.LastError != 0 ? Sock.LastError : brokenError_;
    if (error != 0) {
        const std::string& desc = Sock.LastError != 0 ? Sock.LastErrorDesc : brokenDesc_;
        return "Network error " + std::to_string(error) + ": " + desc;
    }
    std::string reply;
    for (const auto& line : FullResult) {
        if (line.empty()) continue;
        if (!reply.empty()) reply += "\n";
        reply += line;
    }
    return reply;
}

bool TSmtpClient::RefuseArgument(std::string_view value) {
    // A line break would let the argument end the command and start another one.
    if (value.find_first_of("\r\n") == std::string_view::npos) return false;
    ResultCode = 0;
    ResultString.clear();
    FullResult.clear();
    EnhCode1 = EnhCode2 = EnhCode3 = 0;
    return true;
}

bool TSmtpClient::Command(std::string_view command, int low, int high) {
    SendCommand(command);
    int code = ReadReply();
    return code >= low && code <= high;
}

bool TSmtpClient::Logout() {
    if (!Connected()) {
        RestoreBrokenError();
        return false;
    }
    SendCommand("QUIT");
    int code = ReadReply();
    Sock.CloseSocket();
    return code == 221;
}

bool TSmtpClient::Reset() {
    if (!Connected()) {
        RestoreBrokenError();
        return false;
    }
    return Command("RSET", 200, 299);
}

bool TSmtpClient::NoOp() {
    return Command("NOOP", 200, 299);
}

bool TSmtpClient::MailFrom(const std::string& value, std::int64_t size) {
    if (RefuseArgument(value)) return false;
    std::string command = "MAIL FROM:<" + value + ">";
    if (ESMTPSize && size > 0) command += " SIZE=" + std::to_string(size);
    return Command(command, 200, 299);
}

bool TSmtpClient::MailTo(const std::string& value) {
    if (RefuseArgument(value)) return false;
    return Command("RCPT TO:<" + value + ">", 200, 299);
}

bool TSmtpClient::Etrn(const std::string& value) {
    if (RefuseArgument(value)) return false;
    return Command("ETRN " + value, 250, 259);
}

bool TSmtpClient::Verify(const std::string& value) {
    if (RefuseArgument(value)) return false;
    return Command("VRFY " + value, 250, 259);
}

bool TSmtpClient::MailData(std::span<const std::string> lines) {
    return SendData(lines);
}

bool TSmtpClient::MailData(const LineList& lines) {
    return SendData(lines);
}

template <typename Lines>
bool TSmtpClient::SendData(const Lines& lines) {
    DataEndSent = false;
    SendCommand("DATA");
    if (ReadReply() != 354) return false;
    // The message lines are already the message's bytes; they go out unchanged.
    std::string batch;
    batch.reserve(kDataBatch * 2);
    for (std::string_view line : lines) {
        ForEachDataLine(line, [&](std::string_view text) {
            const bool stuff = !text.empty() && text.front() == '.';
            if (batch.size() + text.size() + (stuff ? 1 : 0) >= kDataBatch && !batch.empty()) {
                if (Connected()) Sock.SendString(batch);
                if (Sock.LastError != 0) Break();
                batch.clear();
            }
            if (stuff) batch += '.';
            batch += text;
            batch += "\r\n";
        });
    }
    if (!batch.empty() && Connected()) Sock.SendString(batch);
    if (Sock.LastError != 0) Break();
    if (!Connected()) return false;
    SendCommand(".");
    // From here on the server may have taken the message: this transaction is never repeated.
    DataEndSent = Connected();
    return Is2xx(ReadReply());
}

}  // namespace lmv::mail
