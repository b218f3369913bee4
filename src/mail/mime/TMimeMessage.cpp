// The message: part adders and the encoding of the whole message.
#include "mail/mime/TMimeMessage.h"

#include <iterator>

#include "mail/mime/mimeutils.h"
#include "platform/codepage.h"
#include "platform/textfile.h"

namespace lmv::mail {

namespace {

std::string JoinWithBreaks(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string ReadStream(std::istream& stream) {
    stream.clear();
    stream.seekg(0, std::ios::beg);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string NameWithoutPath(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// A text file's lines as bytes in the system code page, as the text parts expect them.
std::vector<std::string> ReadAnsiLines(const std::string& fileName) {
    std::vector<std::string> lines = platform::ReadTextLines(fileName);
    for (auto& line : lines) line = platform::Utf8ToAnsi(line);
    return lines;
}

bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
    if (s.size() < upperPrefix.size()) return false;
    for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperPrefix[i]) return false;
    }
    return true;
}

}  // namespace

TMimeMessage::TMimeMessage() : Header(std::make_unique<TMessageHeader>()) {}

TMimeMessage::TMimeMessage(const TMessageHeaderClass& headClass) : Header(headClass()) {}

std::unique_ptr<TMimeMessage> TMimeMessage::CreateAltHeaders(const TMessageHeaderClass& headClass) {
    return std::make_unique<TMimeMessage>(headClass);
}

void TMimeMessage::Clear() {
    MessagePart.Clear();
    Lines.Clear();
    Header->Clear();
}

TMimePart* TMimeMessage::AddPart(TMimePart* parent) {
    TMimePart* part = parent ? parent->AddSubPart() : &MessagePart;
    part->Clear();
    return part;
}

TMimePart* TMimeMessage::AddPartMultipart(std::string_view multipartType, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    part->SetPrimary("Multipart");
    part->Secondary = multipartType;
    part->Description = "Multipart message";
    part->Boundary = NewBoundary();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartText(const std::vector<std::string>& value, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    part->DecodedLines = JoinWithBreaks(value);
    part->SetPrimary("text");
    part->Secondary = "plain";
    part->Description = "Message text";
    part->Disposition = "inline";
    part->CharsetCode = ChooseWordCharset(part->DecodedLines, part->TargetCharset, WordCharsets());
    part->EncodingCode = TMimeEncoding::ME_QUOTED_PRINTABLE;
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartTextEx(const std::vector<std::string>& value, TMimePart* parent,
                                       TCharsetCode partCharset, bool raw,
                                       TMimeEncoding partEncoding) {
    TMimePart* part = AddPart(parent);
    part->DecodedLines = JoinWithBreaks(value);
    part->SetPrimary("text");
    part->Secondary = "plain";
    part->Description = "Message text";
    part->Disposition = "inline";
    part->CharsetCode = partCharset;
    part->ConvertCharset = !raw;
    part->EncodingCode = partEncoding;
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartHTML(const std::vector<std::string>& value, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    part->DecodedLines = JoinWithBreaks(value);
    part->SetPrimary("text");
    part->Secondary = "html";
    part->Description = "HTML text";
    part->Disposition = "inline";
    part->CharsetCode = TCharsetCode::UTF_8;
    part->EncodingCode = TMimeEncoding::ME_QUOTED_PRINTABLE;
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartTextFromFile(const std::string& fileName, TMimePart* parent) {
    return AddPartText(ReadAnsiLines(fileName), parent);
}

TMimePart* TMimeMessage::AddPartHTMLFromFile(const std::string& fileName, TMimePart* parent) {
    return AddPartHTML(ReadAnsiLines(fileName), parent);
}

TMimePart* TMimeMessage::AddPartBinary(std::istream& stream, const std::string& fileName,
                                       TMimePart* parent) {
    return AddPartBinary(ReadStream(stream), fileName, parent);
}

TMimePart* TMimeMessage::AddPartBinary(std::string bytes, const std::string& fileName,
                                       TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    part->DecodedLines = std::move(bytes);
    part->MimeTypeFromExt(fileName);
    part->Description = "Attached file: " + fileName;
    part->Disposition = "attachment";
    part->FileName = fileName;
    part->EncodingCode = TMimeEncoding::ME_BASE64;
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartBinaryFromFile(const std::string& fileName, TMimePart* parent) {
    std::string bytes = platform::ReadFileBytes(fileName);
    return AddPartBinary(std::move(bytes), NameWithoutPath(fileName), parent);
}

TMimePart* TMimeMessage::AddPartHTMLBinary(std::istream& stream, const std::string& fileName,
                                           const std::string& cid, TMimePart* parent) {
    return AddPartHTMLBinary(ReadStream(stream), fileName, cid, parent);
}

TMimePart* TMimeMessage::AddPartHTMLBinary(std::string bytes, const std::string& fileName,
                                           const std::string& cid, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    part->DecodedLines = std::move(bytes);
    part->MimeTypeFromExt(fileName);
    part->Description = "Included file: " + fileName;
    part->Disposition = "inline";
    part->ContentID = cid;
    part->FileName = fileName;
    part->EncodingCode = TMimeEncoding::ME_BASE64;
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartHTMLBinaryFromFile(const std::string& fileName,
                                                   const std::string& cid, TMimePart* parent) {
    std::string bytes = platform::ReadFileBytes(fileName);
    return AddPartHTMLBinary(std::move(bytes), NameWithoutPath(fileName), cid, parent);
}

void TMimeMessage::EncodeMessage() {
    LineList headers;
    Header->EncodeHeaders(headers);
    // The root part's content lines follow the message header; on a second run they are
    // found again among the lines the first run left there.
    for (std::string_view name : {"CONTENT-TYPE", "CONTENT-DESCRIPTION", "CONTENT-DISPOSITION",
                                  "CONTENT-ID", "CONTENT-TRANSFER-ENCODING"}) {
        for (auto line : MessagePart.Headers) {
            if (StartsWithNoCase(line, name)) {
                headers.Add(line);
                break;
            }
        }
    }
    MessagePart.Headers = std::move(headers);
    MessagePart.ComposeParts();
    Lines = MessagePart.Lines;
}

}  // namespace lmv::mail
