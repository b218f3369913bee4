// The plain types of the mail component: progress steps, the attachment record, the event
// signatures and the exceptions the component raises.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace lmv::mail {

class TMailSender;

// The steps of one send, in the order a send reports them.
enum class TMailStatus {
    pmsStartProcess,
    pmsConfigHeaders,
    pmsAddingMimeParts,
    pmsLoginSMTP,
    pmsStartSends,
    pmsSendTo,
    pmsSendCC,
    pmsSendBCC,
    pmsSendReplyTo,
    pmsSendData,
    pmsLogoutSMTP,
    pmsDone,
    pmsError
};

// One attachment: a file read when the message is composed, or bytes the component owns.
struct TMailAttachment {
    std::string FileName;                 // empty for a stream attachment
    std::shared_ptr<std::string> Stream;  // the owned copy of a stream's content, or none
    std::string NameRef;                  // shown and referenced name; filled in by a send
};

using TOnMailProcess = std::function<void(TMailSender& AMail, TMailStatus aStatus)>;
using TOnMailException =
    std::function<void(TMailSender& AMail, const std::exception& E, bool& ThrowIt)>;
using TNotifyEvent = std::function<void(TMailSender& Sender)>;

// Every failure the component reports itself: the fixed English texts ("SMTP Error: Unable to
// Login.", "Add Attachment: File not Exists.", ...).
class EMailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The silent end of an operation whose error a handler chose to swallow: callers that show
// errors to people leave this one unshown.
class ESilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace lmv::mail
