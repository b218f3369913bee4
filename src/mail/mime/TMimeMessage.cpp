// The message: part adders and the encoding of the whole message.
#include "mail/mime/TMimeMessage.h"

#include <iterator>

#include "mail/mime/mimeutils.h"
#include "platform/asciitext.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv::mail {

namespace {

// clear() drops eof and fail flags left by an earlier read, which would make the seek fail;
// reading then starts at the beginning whatever the stream's position was.
std::string ReadStream(std::istream& stream) {
    stream.clear();
    stream.seekg(0, std::ios::beg);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A text file's lines as bytes in the system code page, as the text parts expect them.
std::vector<std::string> ReadAnsiLines(const std::string& fileName) {
    std::vector<std::string> lines = platform::ReadTextLines(fileName);
    for (auto& line : lines) line = platform::Utf8ToAnsi(line);
    return lines;
}

// The fields every text part shares; the caller chooses its character set and encoding.
void FillTextPart(TMimePart& part, const std::vector<std::string>& lines, const char* secondary,
                  const char* description) {
    part.DecodedLines = platform::JoinLines(lines);
    part.SetPrimary("text");
    part.Secondary = secondary;
    part.Description = description;
    part.Disposition = "inline";
}

// The fields every file part shares: base64 bytes typed by the file name's extension.
void FillFilePart(TMimePart& part, std::string bytes, const std::string& fileName,
                  std::string description, const char* disposition) {
    // The bytes are moved in, so a large attachment is held once.
    part.DecodedLines = std::move(bytes);
    part.MimeTypeFromExt(fileName);
    part.Description = std::move(description);
    part.Disposition = disposition;
    part.FileName = fileName;
    // File parts are always base64, whatever type MimeTypeFromExt chose.
    part.EncodingCode = TMimeEncoding::ME_BASE64;
}

// The body is encoded before the header is written because EncodePart can change EncodingCode (UU
// and XX become base64), and the Content-Transfer-Encoding line must name the final choice.
TMimePart* Encoded(TMimePart* part) {
    part->EncodePart();
    part->EncodePartHeader();
    return part;
}

// Only `s` is uppercased, so `upperPrefix` must already be uppercase: "Content-type: text/plain"
// matches "CONTENT-TYPE", but a lowercase prefix never matches.
bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
    return s.size() >= upperPrefix.size() &&
           platform::AsciiUpper(s.substr(0, upperPrefix.size())) == upperPrefix;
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
    // Without a parent the root part is cleared and reused, which frees its whole tree: a
    // parentless part starts the message's parts over, and pointers to the former children no
    // longer point to live parts.
    TMimePart* part = parent ? parent->AddSubPart() : &MessagePart;
    part->Clear();
    return part;
}

TMimePart* TMimeMessage::AddPartMultipart(std::string_view multipartType, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    // SetPrimary ignores case, so "Multipart" gives MP_MULTIPART while the header writes the word
    // as given; no EncodePart runs, so PartBody stays empty, and the header already carries the
    // new boundary.
    part->SetPrimary("Multipart");
    part->Secondary = multipartType;
    part->Description = "Multipart message";
    part->Boundary = NewBoundary();
    part->EncodePartHeader();
    return part;
}

TMimePart* TMimeMessage::AddPartText(const std::vector<std::string>& value, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    FillTextPart(*part, value, "plain", "Message text");
    // The charset is picked from the joined text and the part's TargetCharset, among
    // WordCharsets().
    part->CharsetCode = ChooseWordCharset(part->DecodedLines, part->TargetCharset, WordCharsets());
    part->EncodingCode = TMimeEncoding::ME_QUOTED_PRINTABLE;
    return Encoded(part);
}

TMimePart* TMimeMessage::AddPartTextEx(const std::vector<std::string>& value, TMimePart* parent,
                                       TCharsetCode partCharset, bool raw,
                                       TMimeEncoding partEncoding) {
    TMimePart* part = AddPart(parent);
    FillTextPart(*part, value, "plain", "Message text");
    part->CharsetCode = partCharset;
    // A raw part skips the conversion step in EncodePart: its bytes go out as given, with no byte
    // order mark.
    part->ConvertCharset = !raw;
    part->EncodingCode = partEncoding;
    return Encoded(part);
}

TMimePart* TMimeMessage::AddPartHTML(const std::vector<std::string>& value, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    FillTextPart(*part, value, "html", "HTML text");
    // HTML is always declared UTF-8 and sent quoted-printable.
    part->CharsetCode = TCharsetCode::UTF_8;
    part->EncodingCode = TMimeEncoding::ME_QUOTED_PRINTABLE;
    return Encoded(part);
}

TMimePart* TMimeMessage::AddPartTextFromFile(const std::string& fileName, TMimePart* parent) {
    // The file is read before AddPart runs, so a read failure throws with the part tree unchanged.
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
    FillFilePart(*part, std::move(bytes), fileName, "Attached file: " + fileName, "attachment");
    return Encoded(part);
}

TMimePart* TMimeMessage::AddPartBinaryFromFile(const std::string& fileName, TMimePart* parent) {
    std::string bytes = platform::ReadFileBytes(fileName);
    // The part keeps only the file's name without its directory; that name feeds its type,
    // description and name parameters.
    return AddPartBinary(std::move(bytes), platform::ExtractFileName(fileName), parent);
}

TMimePart* TMimeMessage::AddPartHTMLBinary(std::istream& stream, const std::string& fileName,
                                           const std::string& cid, TMimePart* parent) {
    return AddPartHTMLBinary(ReadStream(stream), fileName, cid, parent);
}

TMimePart* TMimeMessage::AddPartHTMLBinary(std::string bytes, const std::string& fileName,
                                           const std::string& cid, TMimePart* parent) {
    TMimePart* part = AddPart(parent);
    FillFilePart(*part, std::move(bytes), fileName, "Included file: " + fileName, "inline");
    // The id goes into the Content-ID line as given.
    part->ContentID = cid;
    return Encoded(part);
}

TMimePart* TMimeMessage::AddPartHTMLBinaryFromFile(const std::string& fileName,
                                                   const std::string& cid, TMimePart* parent) {
    std::string bytes = platform::ReadFileBytes(fileName);
    return AddPartHTMLBinary(std::move(bytes), platform::ExtractFileName(fileName), cid, parent);
}

void TMimeMessage::EncodeMessage() {
    LineList headers;
    // `headers` starts empty, so afterwards it holds just the message header lines.
    Header->EncodeHeaders(headers);
    // The root part's content lines follow the message header; on a second run they are
    // found again among the lines the first run left there.
    for (std::string_view name : {"CONTENT-TYPE", "CONTENT-DESCRIPTION", "CONTENT-DISPOSITION",
                                  "CONTENT-ID", "CONTENT-TRANSFER-ENCODING"}) {
        // Each name takes only the first matching line, and the fixed order of the names sets the
        // output order, whatever order the root part's lines had.
        for (auto line : MessagePart.Headers) {
            if (StartsWithNoCase(line, name)) {
                headers.Add(line);
                break;
            }
        }
    }
    // The root part's Headers now hold the whole message header, which is what the next run
    // searches.
    MessagePart.Headers = std::move(headers);
    MessagePart.ComposeParts();
    // The copy shares the root part's line blocks rather than their bytes.
    Lines = MessagePart.Lines;
}

}  // namespace lmv::mail
