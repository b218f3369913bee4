// The mail component: the one object through which the monitor sends e-mail. A caller fills it
// with server settings, sender, recipients, subject, bodies and attachments and calls Send;
// the component composes a MIME message, keeps a copy of it, and delivers it over SMTP,
// trying every SMTP step up to Attempts times. After every send, successful or not, the
// per-message content is cleared; server settings and sender stay.
//
// Texts (subject, bodies, names) are held as the program holds all text, in Unicode (UTF-8);
// a send writes them into the message in DefaultCharset.
//
// Failures:
// - Send raises EMailError with one of the fixed texts when an SMTP step still fails after
//   its attempts ("SMTP Error: Unable to Login.", "... MailFrom.", "... MailTo.", "... CC
//   list.", "... BCC list.", "... ReplyTo list.", "... Mail data."); the text also lands in
//   GetLastSmtpError and why it failed (the client's refusal, the network error or the
//   server's reply) in GetLastSmtpReply. The content is cleared before the exception leaves.
//   A step is not tried again on a connection that failed, and the message data is never
//   sent twice once its final "." went out. Once the server took the data (OnDelivered),
//   nothing raises any more: a failed QUIT does not undo a delivery.
// - Every send is bounded in time (mail/net/netlimits.h).
// - Composing failures (an attachment file gone since it was added) leave Send as the
//   underlying exception (platform::FileError), without clearing.
// - AddAttachment raises "Add Attachment: File not Exists." / "Add Attachment: Access
//   Violation.", Assign "Source must be TMailSender", a background send without a component
//   "MailToClone not specified".
// - With an OnMailException handler that sets ThrowIt to false, ESilentAbort replaces the
//   error.
#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mail/MailTypes.h"
#include "mail/mime/TMimeMessage.h"
#include "mail/mime/charsets.h"
#include "mail/net/smtpclient.h"

namespace lmv::mail {

class TMailSender {
public:
    TMailSender();
    virtual ~TMailSender();
    TMailSender(const TMailSender&) = delete;
    TMailSender& operator=(const TMailSender&) = delete;

    // Copies another component's settings and content. Throws EMailError("Source must be
    // TMailSender") when `Source` is not one.
    void Assign(const TMailSender* Source);

    // Empties the per-message content: attachments, the SMTP transaction (RSET, also when
    // no connection is open), the message header and parts, reply-to and BCC lists, subject
    // and both bodies. Settings, sender, events and the last composed copy stay.
    void Clear();
    void ClearAttachments();

    // Entries: `"aName" <aEmail>` when aName is not blank, else aEmail as given.
    void AddAddress(const std::string& aEmail, const std::string& aName = {});
    void AddCC(const std::string& aEmail, const std::string& aName = {});
    void AddReplyTo(const std::string& aEmail, const std::string& aName = {});
    void AddBCC(const std::string& aEmail);

    // A file attachment; the file must exist now and is read when the message is composed.
    void AddAttachment(const std::string& aFileName, const std::string& aNameRef = {});
    // A copy of the whole content of the stream (rewound first); null is refused.
    void AddAttachment(std::istream* aStream, const std::string& aNameRef = {});

    // Sends on the caller's thread (false) or hands a copy to a background thread (true).
    void Send(bool UseThreadNow);
    void Send() { Send(UseThread); }

    // The copy of the last composed message, as sent. SaveToFile does nothing for an empty
    // name and throws platform::FileError when the file cannot be written; SaveToStream
    // answers false when writing failed.
    void SaveToFile(const std::string& AFileName) const;
    bool SaveToStream(std::ostream& AStream) const;

    // Reports a step to OnMailProcess, when assigned.
    void MailProcess(TMailStatus aStatus);

    // The monitor's rule for transport security: STARTTLS whenever the server offers it,
    // TLS from the first byte on port 465. Set before every message, after Port.
    void UseTransportSecurityForPort();

    // The core of a send on the caller's thread (also what the background thread runs).
    void ComposeAndSend();
    // Only the composing part of a send: the message and its copy (ComposedMessage) are
    // made, nothing is sent and nothing cleared. Throws platform::FileError when an
    // attachment file cannot be read.
    void Compose();

    // ---- Properties ----
    const std::string& Host() const { return fSMTP->TargetHost; }
    void SetHost(const std::string& v) { fSMTP->TargetHost = v; }
    const std::string& Port() const { return fSMTP->TargetPort; }
    void SetPort(const std::string& v) { fSMTP->TargetPort = v; }
    const std::string& Username() const { return fSMTP->UserName; }
    void SetUsername(const std::string& v) { fSMTP->UserName = v; }
    const std::string& Password() const { return fSMTP->Password; }
    void SetPassword(const std::string& v) { fSMTP->Password = v; }
    bool SetSSL() const { return fSMTP->FullSSL; }
    void SetSetSSL(bool v) { fSMTP->FullSSL = v; }
    bool SetTLS() const { return fSMTP->AutoTLS; }
    void SetSetTLS(bool v) { fSMTP->AutoTLS = v; }
    // Credentials over a connection without TLS (off: only through TLS or to this computer).
    bool AllowPlainAuth() const { return fSMTP->AllowPlainAuth; }
    void SetAllowPlainAuth(bool v) { fSMTP->AllowPlainAuth = v; }
    TMessPriority Priority() const { return fMIMEMessage->Header->Priority; }
    void SetPriority(TMessPriority v) { fMIMEMessage->Header->Priority = v; }

    bool ReadingConfirmation = false;
    bool IsHTML = false;
    bool UseThread = false;
    std::uint8_t Attempts = 3;
    std::string From;
    std::string FromName;
    std::string Subject;
    TCharsetCode DefaultCharset = TCharsetCode::UTF_8;
    TCharsetCode IDECharset = TCharsetCode::CP1252;

    TNotifyEvent OnBeforeMailProcess;
    TOnMailProcess OnMailProcess;
    TNotifyEvent OnAfterMailProcess;
    TOnMailException OnMailException;
    // Called once the server answered 2xx to the end of the message data, before QUIT: from
    // then on the message counts as delivered, whatever happens to the connection. A caller
    // that must never send a message twice records the delivery here.
    TNotifyEvent OnDelivered;

    // ---- Public, not stored ----
    TSmtpClient& SMTP() { return *fSMTP; }
    TMimeMessage& MIMEMessage() { return *fMIMEMessage; }
    const std::vector<TMailAttachment>& Attachments() const { return fAttachments; }
    std::vector<std::string>& BCC() { return fBCC; }
    std::vector<std::string>& ReplyTo() { return fReplyTo; }
    // Plain-text body and HTML body, one entry per line.
    std::vector<std::string>& AltBody() { return fAltBody; }
    std::vector<std::string>& Body() { return fBody; }
    const std::string& GetLastSmtpError() const { return fGetLastSmtpError; }
    // What the server last answered when a step failed (its reply lines joined by line
    // breaks), or the network error ("Network error 10061: Connection refused"); empty
    // after a successful send.
    const std::string& GetLastSmtpReply() const { return fGetLastSmtpReply; }
    // The last composed message, lines ended by CR LF.
    const std::string& ComposedMessage() const { return fArqMIMe; }
    // The last send reached the server's acceptance of the message data.
    bool Delivered() const { return fDelivered; }

private:
    enum class StepKind { Login, Command, Data, Quit };
    // Tries a step up to Attempts times within the send's bounds; true when it succeeded.
    // A failed step raises (ReportMailError), except QUIT, which only answers false.
    bool RunStep(const std::function<bool()>& step, const char* errorText,
                 StepKind kind = StepKind::Command);
    [[noreturn]] void ReportMailError(const std::string& text);
    [[noreturn]] void RaiseMailException(const std::exception& e);
    std::string Outgoing(const std::string& text) const;
    static std::string Entry(const std::string& aEmail, const std::string& aName);

    std::unique_ptr<TSmtpClient> fSMTP;
    std::unique_ptr<TMimeMessage> fMIMEMessage;
    std::string fArqMIMe;
    std::vector<std::string> fBody;
    std::vector<std::string> fAltBody;
    std::vector<TMailAttachment> fAttachments;
    std::vector<std::string> fReplyTo;
    std::vector<std::string> fBCC;
    std::string fGetLastSmtpError;
    std::string fGetLastSmtpReply;
    bool fDelivered = false;
    std::chrono::steady_clock::time_point sendDeadline_{};
};

// Adds one of the component's text parts under `parent`: `text` (already in `charset`, lines
// ended by CR LF) as an inline "text/<secondary>" part, quoted-printable, encoded at once.
TMimePart* AddComponentTextPart(TMimeMessage& msg, TMimePart* parent, const std::string& text,
                                const char* secondary, const char* description,
                                TCharsetCode charset);

}  // namespace lmv::mail
