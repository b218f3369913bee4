// Message header fields and their header lines.
#include "mail/mime/TMessageHeader.h"

#include "mail/mime/headerwords.h"
#include "mail/mime/mimeutils.h"
#include "platform/asciitext.h"

namespace lmv::mail {

// CharsetCode starts as the system charset; every other field takes its in-class default, so Date
// starts unset (year 0) and Priority starts at MP_unknown.
TMessageHeader::TMessageHeader() : CharsetCode(SystemCharset()) {}

void TMessageHeader::Clear() {
    From.clear();
    ToList.clear();
    CCList.clear();
    Subject.clear();
    Organization.clear();
    CustomHeaders.clear();
    Date = {};
    XMailer.clear();
    ReplyTo.clear();
    MessageID.clear();
    Priority = TMessPriority::MP_unknown;
}

void TMessageHeader::EncodeHeaders(LineList& value) {
    // Only an unset Date is stamped, so encoding the same header twice writes the same Date line.
    if (!HasDate()) Date = platform::Now();

    // Each address is encoded on its own and joined with ", "; an empty list gives an empty
    // string, which suppresses the To or CC line.
    auto joined = [&](const std::vector<std::string>& list) {
        std::string text;
        for (const auto& entry : list) {
            if (!text.empty()) text += ", ";
            text += EncodeHeaderAddress(entry, CharsetCode);
        }
        return text;
    };

    LineList lines;
    // From, Date, MIME-Version and X-mailer are always written; the other lines are written only
    // when their field has content.
    lines.Add("From: " + EncodeHeaderAddress(From, CharsetCode));
    if (const std::string to = joined(ToList); !to.empty()) lines.Add("To: " + to);
    if (!Subject.empty()) lines.Add("Subject: " + EncodeUnstructuredText(Subject, CharsetCode));
    lines.Add("Date: " + MailDate(Date));
    if (const std::string cc = joined(CCList); !cc.empty()) lines.Add("CC: " + cc);
    if (!Organization.empty())
        lines.Add("Organization: " + EncodeUnstructuredText(Organization, CharsetCode));
    lines.Add("MIME-Version: 1.0 (produced by Lumetra)");
    lines.Add("X-mailer: " + (XMailer.empty() ? std::string(kDefaultMailer) : XMailer));
    if (!MessageID.empty())
        lines.Add("Message-ID: <" + std::string(platform::TrimOf(MessageID, " ")) + ">");
    if (!ReplyTo.empty()) lines.Add("Reply-To: " + AddressOf(ReplyTo));
    // MP_unknown and MP_normal write no priority lines.
    if (Priority == TMessPriority::MP_low) {
        lines.Add("Priority: non-urgent");
        lines.Add("X-Priority: 5");
        lines.Add("X-MSMAIL-Priority: low");
    } else if (Priority == TMessPriority::MP_high) {
        lines.Add("Priority: urgent");
        lines.Add("X-Priority: 1");
        lines.Add("X-MSMAIL-Priority: High");
    }
    for (const auto& custom : CustomHeaders)
        if (!custom.empty()) lines.Add(custom);
    // The new header lines go first and the caller's lines follow, shared rather than copied,
    // before the result replaces `value`.
    lines.AddAll(value);
    value = std::move(lines);
}

}  // namespace lmv::mail
