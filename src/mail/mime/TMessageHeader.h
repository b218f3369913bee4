// The header fields of one outgoing message and the header lines made from them.
//
// Reports no errors: texts that need it are written as encoded words, never refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/mime/LineList.h"
#include "mail/mime/charsets.h"
#include "platform/clock.h"

namespace lmv::mail {

enum class TMessPriority : std::uint8_t { MP_unknown, MP_low, MP_normal, MP_high };

// Written as X-mailer when XMailer is empty.
inline constexpr const char* kDefaultMailer = "lumetra Monitor Velos";

class TMessageHeader {
public:
    TMessageHeader();
    virtual ~TMessageHeader() = default;

    // Empties every field, unsets Date and sets Priority to MP_unknown; keeps CharsetCode.
    virtual void Clear();
    // Stamps Date with the current local time when it is unset, then puts the message header
    // lines in front of the lines already in `value`.
    virtual void EncodeHeaders(LineList& value);

    bool HasDate() const { return Date.year != 0; }

    std::string From;
    std::vector<std::string> ToList;
    std::vector<std::string> CCList;
    std::string Subject;
    std::string Organization;
    std::vector<std::string> CustomHeaders;
    platform::DateTime Date{};  // year 0: not set
    std::string XMailer;
    TCharsetCode CharsetCode;
    std::string ReplyTo;
    std::string MessageID;
    TMessPriority Priority = TMessPriority::MP_unknown;
};

// Makes the header of a new message: TMessageHeader or a subclass.
using TMessageHeaderClass = std::function<std::unique_ptr<TMessageHeader>()>;

}  // namespace lmv::mail
