// The mail component: composing the message and driving the SMTP client step by step.
#include "mail/TMailSender.h"

#include <fstream>
#include <iterator>

#include "mail/TMailSenderThread.h"
#include "mail/mime/headerwords.h"
#include "mail/net/netlimits.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv::mail {

namespace {

// Compose writes this X-Mailer value into the header on every send. It replaces whatever XMailer
// Assign copied from another component.
constexpr const char* kMailer = "lumetra Monitor Velos - MailSender";

// Blank text is empty or only what platform::Trim strips. It decides between the bare address and
// the quoted-name form, and whether an attachment needs a made-up name reference.
bool Blank(std::string_view s) {
    return platform::Trim(s).empty();
}

// A reply-to entry that holds a blank, a control character, a double quote or ";" travels
// quoted, so that joining the entries with ";" keeps them apart.
std::string QuotedReplyTo(const std::string& entry) {
    // Any byte at or below the space (so tab, CR and LF too), a double quote or ";" sends the
    // whole entry through QuoteText. For example, `"Ann" <a@x>` contains a blank and quotes, so it
    // is quoted, while `a@x` stays as given.
    for (unsigned char c : entry)
        if (c <= ' ' || c == '"' || c == ';') return QuoteText(entry, '"');
    return entry;
}

}  // namespace

// Both objects are owned for the component's whole life. Clear empties them instead of replacing
// them, so the references from SMTP() and MIMEMessage() stay usable.
TMailSender::TMailSender()
    : fSMTP(std::make_unique<TSmtpClient>()), fMIMEMessage(std::make_unique<TMimeMessage>()) {
    fMIMEMessage->Header->Priority = TMessPriority::MP_normal;
}

TMailSender::~TMailSender() = default;

std::string TMailSender::Entry(const std::string& aEmail, const std::string& aName) {
    if (Blank(aName)) return aEmail;
    return "\"" + aName + "\" <" + aEmail + ">";
}

// To and CC entries live in the message header itself. Compose transcodes them in place, and
// ComposeAndSend takes the address part with AddressOf for each recipient command.
void TMailSender::AddAddress(const std::string& aEmail, const std::string& aName) {
    fMIMEMessage->Header->ToList.push_back(Entry(aEmail, aName));
}

void TMailSender::AddCC(const std::string& aEmail, const std::string& aName) {
    fMIMEMessage->Header->CCList.push_back(Entry(aEmail, aName));
}

void TMailSender::AddReplyTo(const std::string& aEmail, const std::string& aName) {
    fReplyTo.push_back(Entry(aEmail, aName));
}

// BCC entries are bare addresses kept outside the header. ComposeAndSend uses them only as
// recipients, so they never appear in the message.
void TMailSender::AddBCC(const std::string& aEmail) {
    fBCC.push_back(aEmail);
}

// Existence is checked here, but the file is read only in Compose, so a file removed in between
// fails there. A directory is refused like a missing file.
void TMailSender::AddAttachment(const std::string& aFileName, const std::string& aNameRef) {
    if (!platform::FileExists(aFileName) || platform::DirectoryExists(aFileName))
        RaiseMailException(EMailError("Add Attachment: File not Exists."));
    // A null Stream marks a file attachment; Compose tests Stream before FileName.
    fAttachments.push_back({aFileName, nullptr, aNameRef});
}

void TMailSender::AddAttachment(std::istream* aStream, const std::string& aNameRef) {
    if (!aStream) RaiseMailException(EMailError("Add Attachment: Access Violation."));
    // Clearing eof/fail flags left by earlier reads lets the rewind and the full read work. The
    // bytes are copied, so the caller may drop the stream afterwards.
    aStream->clear();
    aStream->seekg(0, std::ios::beg);
    auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(*aStream),
                                               std::istreambuf_iterator<char>());
    fAttachments.push_back({{}, std::move(bytes), aNameRef});
}

void TMailSender::ClearAttachments() {
    fAttachments.clear();
}

void TMailSender::Clear() {
    ClearAttachments();
    // Abandons whatever transaction a failed step left open; harmless without a connection.
    fSMTP->Reset();
    // This also empties the To and CC lists, since they live in the header.
    fMIMEMessage->Clear();
    fReplyTo.clear();
    fBCC.clear();
    Subject.clear();
    fBody.clear();
    fAltBody.clear();
}

// The settings go through the setters, so they land in this component's own SMTP client. The last
// composed copy, the last error and reply, and the delivery flag are not copied.
void TMailSender::Assign(const TMailSender* Source) {
    if (!Source) throw EMailError("Source must be TMailSender");
    SetHost(Source->Host());
    SetPort(Source->Port());
    SetUsername(Source->Username());
    SetPassword(Source->Password());
    SetSetSSL(Source->SetSSL());
    SetSetTLS(Source->SetTLS());
    SetPriority(Source->fMIMEMessage->Header->Priority);
    ReadingConfirmation = Source->ReadingConfirmation;
    IsHTML = Source->IsHTML;
    UseThread = Source->UseThread;
    Attempts = Source->Attempts;
    From = Source->From;
    FromName = Source->FromName;
    Subject = Source->Subject;
    DefaultCharset = Source->DefaultCharset;
    IDECharset = Source->IDECharset;
    OnBeforeMailProcess = Source->OnBeforeMailProcess;
    OnMailProcess = Source->OnMailProcess;
    OnAfterMailProcess = Source->OnAfterMailProcess;
    OnMailException = Source->OnMailException;
    OnDelivered = Source->OnDelivered;
    SetAllowPlainAuth(Source->AllowPlainAuth());
    ClearAttachments();
    for (const auto& a : Source->fAttachments) {
        TMailAttachment copy = a;
        // A stream attachment gets its own copy of the bytes, so the two components never share
        // one buffer.
        if (a.Stream) copy.Stream = std::make_shared<std::string>(*a.Stream);
        fAttachments.push_back(std::move(copy));
    }
    fAltBody = Source->fAltBody;
    fBody = Source->fBody;
    fReplyTo = Source->fReplyTo;
    fBCC = Source->fBCC;
    const TMessageHeader& from = *Source->fMIMEMessage->Header;
    TMessageHeader& to = *fMIMEMessage->Header;
    to.ToList = from.ToList;
    to.CCList = from.CCList;
    to.Organization = from.Organization;
    to.CustomHeaders = from.CustomHeaders;
    to.Date = from.Date;
    to.XMailer = from.XMailer;
}

void TMailSender::UseTransportSecurityForPort() {
    SetSetTLS(true);
    // Trimming means " 465 " still counts. Port "465" gives TLS from the first byte plus AutoTLS;
    // "587" gives AutoTLS only.
    SetSetSSL(platform::Trim(Port()) == "465");
}

void TMailSender::MailProcess(TMailStatus aStatus) {
    if (OnMailProcess) OnMailProcess(*this, aStatus);
}

// With a thread, StartMailThread sends a copy made by Assign and returns at once. Failures then
// reach only OnMailException, never this caller.
void TMailSender::Send(bool UseThreadNow) {
    if (UseThreadNow)
        TMailSenderThread::StartMailThread(this);
    else
        ComposeAndSend();
}

std::string TMailSender::Outgoing(const std::string& text) const {
    // The program's text is Unicode already; it goes straight into the outgoing charset.
    return TranscodeText(text, TCharsetCode::UTF_8, DefaultCharset);
}

// CharsetCode and TargetCharset are set to the same charset, matching the rule that `text` already
// arrives in it. The part is encoded here, so it is finished before EncodeMessage.
TMimePart* AddComponentTextPart(TMimeMessage& msg, TMimePart* parent, const std::string& text,
                                const char* secondary, const char* description,
                                TCharsetCode charset) {
    TMimePart* part = msg.AddPart(parent);
    part->SetPrimary("text");
    part->Secondary = secondary;
    part->Description = description;
    part->Disposition = "inline";
    part->CharsetCode = charset;
    part->TargetCharset = charset;
    part->EncodingCode = TMimeEncoding::ME_QUOTED_PRINTABLE;
    part->DecodedLines = text;
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

void TMailSender::Compose() {
    // Each line is transcoded on its own and ended with CR LF. An empty vector gives empty text,
    // and {"Hi"} gives "Hi\r\n".
    auto joinLines = [this](const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += Outgoing(line) + "\r\n";
        return text;
    };

    MailProcess(TMailStatus::pmsConfigHeaders);
    TMessageHeader& header = *fMIMEMessage->Header;
    header.CharsetCode = DefaultCharset;
    header.Subject = Outgoing(Subject);
    // For example, FromName "Ann" and From "a@x" give `"Ann" <a@x>` in DefaultCharset. A blank
    // name gives From alone.
    header.From = Outgoing(Blank(FromName) ? From : "\"" + FromName + "\" <" + From + ">");
    if (!fReplyTo.empty()) {
        std::string joined;
        for (const auto& entry : fReplyTo) {
            // The ";" goes only between entries. One entry gives no separator, and two give
            // "first;second", each quoted when QuotedReplyTo requires it.
            if (!joined.empty()) joined += ";";
            joined += QuotedReplyTo(entry);
        }
        header.ReplyTo = Outgoing(joined);
    }
    if (ReadingConfirmation)
        header.CustomHeaders.insert(header.CustomHeaders.begin(),
                                    "Disposition-Notification-To: " + Outgoing(From));
    header.XMailer = kMailer;
    // The lists are rewritten in place, so the recipient addresses ComposeAndSend extracts come
    // from the outgoing-charset text.
    for (auto& entry : header.ToList) entry = Outgoing(entry);
    for (auto& entry : header.CCList) entry = Outgoing(entry);

    MailProcess(TMailStatus::pmsAddingMimeParts);
    TMimeMessage& msg = *fMIMEMessage;
    // Only an HTML message with both bodies uses multipart/alternative: the plain part first, then
    // a nested multipart/related holding the HTML part and all attachments. Otherwise there is one
    // multipart/mixed; without IsHTML the HTML body is left out entirely.
    const bool alt = IsHTML && !fBody.empty() && !fAltBody.empty();
    TMimePart* parent = msg.AddPartMultipart(alt ? "alternative" : "mixed", nullptr);
    auto addText = [&](const std::vector<std::string>& lines, const char* secondary,
                       const char* description) {
        AddComponentTextPart(msg, parent, joinLines(lines), secondary, description, DefaultCharset);
    };
    if (!fAltBody.empty()) addText(fAltBody, "plain", "Message text");
    // From here on the HTML part and every attachment nest under "related", next to the HTML that
    // may refer to them.
    if (alt) parent = msg.AddPartMultipart("related", parent);
    if (IsHTML && !fBody.empty()) addText(fBody, "html", "HTML text");

    // This lowercase copy of the HTML lines finds the attachments the HTML refers to as ":name".
    // For example, `src="cid:Logo.png"` matches NameRef "LOGO.PNG". Without IsHTML it stays empty,
    // so no attachment becomes inline.
    std::string lowerBody;
    if (IsHTML)
        for (const auto& line : fBody) lowerBody += platform::AsciiLower(line) + "\r\n";
    for (auto& a : fAttachments) {
        TMimePart* part = nullptr;
        if (!a.Stream && !Blank(a.FileName)) {
            // The name reference defaults to the file name without its directory, so "/tmp/r.pdf"
            // gives "r.pdf".
            if (Blank(a.NameRef)) a.NameRef = platform::ExtractFileName(a.FileName);
            // When the HTML refers to it, the attachment becomes an inline part whose content ID
            // is "<NameRef>"; otherwise it is an ordinary attachment.
            if (IsHTML &&
                lowerBody.find(":" + platform::AsciiLower(a.NameRef)) != std::string::npos)
                part = msg.AddPartHTMLBinaryFromFile(a.FileName, "<" + a.NameRef + ">", parent);
            else
                part = msg.AddPartBinaryFromFile(a.FileName, parent);
        } else {
            if (Blank(a.NameRef)) {
                // An unnamed stream attachment gets a name from the clock. A compose at
                // 09:05:03.007 names it "file_090503007".
                const platform::DateTime now = platform::Now();
                a.NameRef = "file_" + platform::ZeroPadded(now.hour, 2) +
                            platform::ZeroPadded(now.minute, 2) +
                            platform::ZeroPadded(now.second, 2) +
                            platform::ZeroPadded(now.millisecond, 3);
            }
            // An entry with neither a stream nor a usable file name becomes an empty attachment.
            std::string bytes = a.Stream ? *a.Stream : std::string();
            if (IsHTML &&
                lowerBody.find(":" + platform::AsciiLower(a.NameRef)) != std::string::npos)
                part = msg.AddPartHTMLBinary(std::move(bytes), a.NameRef, "<" + a.NameRef + ">",
                                             parent);
            else
                part = msg.AddPartBinary(std::move(bytes), a.NameRef, parent);
        }
        // The program's names are Unicode; inside a part, names and descriptions are bytes of
        // the system code page, which the part header encodes from its target charset.
        part->FileName = platform::Utf8ToAnsi(part->FileName);
        part->Description = platform::Utf8ToAnsi(a.NameRef);
        // FileName and Description changed after the part was built, so its header is encoded
        // again.
        part->EncodePartHeader();
    }

    msg.EncodeMessage();
    // This copy, with CR LF line ends, is what ComposedMessage and SaveToFile give back. Its size
    // also sizes the send's deadline.
    fArqMIMe = msg.Lines.Text();
}

bool TMailSender::RunStep(const std::function<bool()>& step, const char* errorText,
                          StepKind kind) {
    TSmtpClient& smtp = *fSMTP;
    // A step is always tried at least once: with no try at all a message that never left
    // would be reported as sent.
    const int tries = Attempts == 0 ? 1 : Attempts;
    for (int k = 0; k < tries; ++k) {
        // Each try of a step has its bound as a whole; the message data is bounded by its
        // writes and its final reply instead, and everything by the whole send's deadline.
        auto deadline = sendDeadline_;
        // The message data is bounded only by the whole send's deadline. For other steps, the
        // earlier of the per-try bound and that deadline applies.
        if (kind != StepKind::Data)
            deadline = std::min(deadline, std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(limits::kStepTryMs));
        // The deadline is set anew before each try, so every retry starts with a fresh per-try
        // bound.
        smtp.Sock.SetDeadline(deadline);
        if (step()) return true;
        // QUIT comes after delivery, so one failed try only answers false and never raises.
        if (kind == StepKind::Quit) return false;
        // Only the login opens a new connection; on a failed one nothing can be tried again.
        if (kind != StepKind::Login && !smtp.Connected()) break;
        // After the final "." the server may have taken the message: never a second DATA.
        if (kind == StepKind::Data && smtp.DataEndSent) break;
        // No time is left, so the failure is reported now instead of trying again.
        if (std::chrono::steady_clock::now() >= sendDeadline_) break;
    }
    // ReportMailError always throws, so control never reaches the end of RunStep.
    ReportMailError(errorText);
}

void TMailSender::ComposeAndSend() {
    if (OnBeforeMailProcess) OnBeforeMailProcess(*this);
    MailProcess(TMailStatus::pmsStartProcess);
    // The reply is cleared at the start, so a successful send leaves GetLastSmtpReply empty.
    fGetLastSmtpReply.clear();
    fDelivered = false;

    Compose();

    TSmtpClient& smtp = *fSMTP;
    // The size goes to MailFrom and stretches the deadline. It adds a base plus whole seconds from
    // integer division, so a message smaller than kSendBytesPerSecond adds no seconds.
    const auto size = static_cast<std::int64_t>(fArqMIMe.size());
    sendDeadline_ = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(limits::kSendBaseMs) +
                    std::chrono::seconds(size / limits::kSendBytesPerSecond);
    // The destructor clears the socket deadline on every way out, including the exceptions RunStep
    // raises.
    struct DeadlineOff {
        TSmtpClient& smtp;
        ~DeadlineOff() { smtp.Sock.ClearDeadline(); }
    } deadlineOff{smtp};

    MailProcess(TMailStatus::pmsLoginSMTP);
    // A login counts only when authentication finished too. A connection that answered without
    // AuthDone is tried again or reported.
    RunStep([&] { return smtp.Login() && smtp.AuthDone; }, "SMTP Error: Unable to Login.",
            StepKind::Login);

    MailProcess(TMailStatus::pmsStartSends);
    // MAIL FROM uses the bare From, without FromName or transcoding.
    RunStep([&] { return smtp.MailFrom(From, size); }, "SMTP Error: Unable to send MailFrom.");

    auto recipients = [&](TMailStatus status, const std::vector<std::string>& list,
                          const char* errorText) {
        // An empty list skips its status report and its recipient commands.
        if (list.empty()) return;
        MailProcess(status);
        for (const auto& entry : list) {
            const std::string address = AddressOf(entry);
            RunStep([&] { return smtp.MailTo(address); }, errorText);
        }
    };
    // To is reported even when empty, unlike CC, BCC and Reply-To.
    MailProcess(TMailStatus::pmsSendTo);
    for (const auto& entry : fMIMEMessage->Header->ToList) {
        const std::string address = AddressOf(entry);
        RunStep([&] { return smtp.MailTo(address); }, "SMTP Error: Unable to send MailTo.");
    }
    recipients(TMailStatus::pmsSendCC, fMIMEMessage->Header->CCList,
               "SMTP Error: Unable to send CC list.");
    recipients(TMailStatus::pmsSendBCC, fBCC, "SMTP Error: Unable to send BCC list.");
    // Reply-To addresses are also sent as recipients, so those mailboxes receive the message too.
    recipients(TMailStatus::pmsSendReplyTo, fReplyTo, "SMTP Error: Unable to send ReplyTo list.");

    MailProcess(TMailStatus::pmsSendData);
    RunStep([&] { return smtp.MailData(fMIMEMessage->Lines); },
            "SMTP Error: Unable to send Mail data.", StepKind::Data);

    // The server answered 2xx to the end of the data: the message is delivered. Whoever must
    // remember that hears it now, before anything else can go wrong; what follows (QUIT) can
    // no longer make the send fail.
    fDelivered = true;
    if (OnDelivered) OnDelivered(*this);

    MailProcess(TMailStatus::pmsLogoutSMTP);
    RunStep([&] { return smtp.Logout(); }, "SMTP Error: Unable to Logout.", StepKind::Quit);
    // The socket is closed whether or not QUIT succeeded; RunStep's result is ignored here.
    smtp.Sock.CloseSocket();

    // Clear runs exactly once, whether the handlers return or throw, before control leaves.
    try {
        MailProcess(TMailStatus::pmsDone);
        if (OnAfterMailProcess) OnAfterMailProcess(*this);
    } catch (...) {
        Clear();
        throw;
    }
    Clear();
}

void TMailSender::ReportMailError(const std::string& text) {
    // The error text is stored before the handlers run, so OnMailProcess and OnMailException can
    // already read it.
    fGetLastSmtpError = text;
    // The reply is kept before Clear's reset replaces it: it is what tells people why.
    fGetLastSmtpReply = fSMTP->FailureText();
    // Clear runs whether a handler throws or RaiseMailException does, which always happens, and
    // then the same exception propagates.
    try {
        MailProcess(TMailStatus::pmsError);
        RaiseMailException(EMailError(text));
    } catch (...) {
        Clear();
        throw;
    }
}

void TMailSender::RaiseMailException(const std::exception& e) {
    if (OnMailException) {
        bool throwIt = true;
        OnMailException(*this, e, throwIt);
        // A handler that sets throwIt to false turns the error into ESilentAbort.
        if (!throwIt) throw ESilentAbort();
    }
    // An EMailError is thrown again as its own type. Any other exception becomes a runtime_error
    // with the same message.
    if (auto* mailError = dynamic_cast<const EMailError*>(&e)) throw *mailError;
    throw std::runtime_error(e.what());
}

void TMailSender::SaveToFile(const std::string& AFileName) const {
    if (AFileName.empty()) return;
    // Before any compose the copy is empty, so an empty file is written.
    platform::WriteFileBytes(AFileName, fArqMIMe);
}

// Failures reported through the stream state or by a thrown exception both become false. With an
// empty copy, a good stream still answers true.
bool TMailSender::SaveToStream(std::ostream& AStream) const {
    try {
        AStream.write(fArqMIMe.data(), static_cast<std::streamsize>(fArqMIMe.size()));
        return static_cast<bool>(AStream);
    } catch (...) {
        return false;
    }
}

}  // namespace lmv::mail
