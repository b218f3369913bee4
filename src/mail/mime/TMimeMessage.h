// One outgoing message: its header, its tree of parts and the encoded lines. The part adders
// build the tree; EncodeMessage writes the whole message into Lines and can run again with
// the same result.
//
// Failures: the file forms (…FromFile) throw platform::FileError when the file cannot be read,
// before any part is added. Nothing else reports an error.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/LineList.h"
#include "mail/mime/TMessageHeader.h"
#include "mail/mime/TMimePart.h"

namespace lmv::mail {

class TMimeMessage {
public:
    // A message with a TMessageHeader header.
    TMimeMessage();
    // A message whose header is made by `headClass`.
    explicit TMimeMessage(const TMessageHeaderClass& headClass);
    static std::unique_ptr<TMimeMessage> CreateAltHeaders(const TMessageHeaderClass& headClass);
    virtual ~TMimeMessage() = default;

    // Clears the root part, Lines and the header.
    virtual void Clear();
    // Fills Lines with the whole message: header lines, the root part's content lines, then
    // the composed parts.
    virtual void EncodeMessage();

    // A new empty child of `parent`, or the cleared root part when there is no parent.
    TMimePart* AddPart(TMimePart* parent);
    TMimePart* AddPartMultipart(std::string_view multipartType, TMimePart* parent);
    // Text parts from lines of bytes in the system charset (each line gets CR LF).
    TMimePart* AddPartText(const std::vector<std::string>& value, TMimePart* parent);
    TMimePart* AddPartTextEx(const std::vector<std::string>& value, TMimePart* parent,
                             TCharsetCode partCharset, bool raw, TMimeEncoding partEncoding);
    TMimePart* AddPartHTML(const std::vector<std::string>& value, TMimePart* parent);
    TMimePart* AddPartTextFromFile(const std::string& fileName, TMimePart* parent);
    TMimePart* AddPartHTMLFromFile(const std::string& fileName, TMimePart* parent);
    // File parts: all bytes of the stream from its start.
    TMimePart* AddPartBinary(std::istream& stream, const std::string& fileName, TMimePart* parent);
    // The same with bytes in hand (taken over, not copied).
    TMimePart* AddPartBinary(std::string bytes, const std::string& fileName, TMimePart* parent);
    TMimePart* AddPartBinaryFromFile(const std::string& fileName, TMimePart* parent);
    TMimePart* AddPartHTMLBinary(std::istream& stream, const std::string& fileName,
                                 const std::string& cid, TMimePart* parent);
    TMimePart* AddPartHTMLBinary(std::string bytes, const std::string& fileName,
                                 const std::string& cid, TMimePart* parent);
    TMimePart* AddPartHTMLBinaryFromFile(const std::string& fileName, const std::string& cid,
                                         TMimePart* parent);

    TMimePart MessagePart;
    LineList Lines;
    std::unique_ptr<TMessageHeader> Header;
};

}  // namespace lmv::mail
