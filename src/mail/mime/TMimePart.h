// One part of a MIME message: its fields, its raw content, the encoded body, its header
// lines, its children, and the composed lines (folded headers, empty line, body or
// sub-parts). A part owns its children.
//
// No operation reports an error of its own; character-set problems never fail and running
// out of memory throws std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/LineList.h"
#include "mail/mime/charsets.h"

namespace lmv::mail {

enum class TMimePrimary : std::uint8_t { MP_TEXT, MP_MULTIPART, MP_MESSAGE, MP_BINARY };

enum class TMimeEncoding : std::uint8_t {
    ME_7BIT,
    ME_8BIT,
    ME_QUOTED_PRINTABLE,
    ME_BASE64,
    ME_UU,
    ME_XX
};

class TMimePart {
public:
    TMimePart();
    TMimePart(const TMimePart&) = delete;
    TMimePart& operator=(const TMimePart&) = delete;

    // Back to the values of a new part, except Lines and MaxLineLength; frees the children.
    void Clear();

    // A new child, appended to the children.
    TMimePart* AddSubPart();
    int GetSubPartCount() const { return static_cast<int>(fSubParts.size()); }
    // The child at `index`, or nullptr when the index is out of range.
    TMimePart* GetSubPart(int index) const;
    void ClearSubParts() { fSubParts.clear(); }

    // Main media type as written; sets PrimaryCode (MP_BINARY unless the text begins, without
    // regard to case, with "TEXT", "MULTIPART" or "MESSAGE").
    void SetPrimary(std::string_view value);
    const std::string& Primary() const { return fPrimary; }
    // Transfer encoding by name; sets EncodingCode (ME_7BIT unless the text begins with
    // "8BIT", "QUOTED-PRINTABLE", "BASE64", "X-UU" or "X-XX").
    void SetEncoding(std::string_view value);
    const std::string& Encoding() const { return fEncoding; }
    // Charset by name; a non-empty name also sets CharsetCode, an empty one changes nothing.
    void SetCharset(std::string_view value);
    const std::string& Charset() const { return fCharset; }

    // Primary and Secondary from the extension of a file name (the extension table), else
    // "application" / "octet-stream".
    void MimeTypeFromExt(std::string_view fileName);

    // Encodes DecodedLines into PartBody.
    void EncodePart();
    // Rebuilds Headers from the fields; may be called again after fields change.
    void EncodePartHeader();
    // Rebuilds Lines: folded Headers, an empty line, then the children (multipart) or the
    // body; composes the children first.
    void ComposeParts();

    TMimePrimary PrimaryCode = TMimePrimary::MP_TEXT;
    std::string Secondary;
    TMimeEncoding EncodingCode = TMimeEncoding::ME_7BIT;
    TCharsetCode CharsetCode = TCharsetCode::ISO_8859_1;
    TCharsetCode TargetCharset;
    std::string Description;
    std::string Disposition;
    std::string ContentID;
    std::string Boundary;
    std::string FileName;
    LineList Lines;
    LineList PartBody;
    LineList Headers;
    LineList PrePart;
    LineList PostPart;
    std::string DecodedLines;
    std::int32_t MaxLineLength = 78;
    bool ConvertCharset = true;

private:
    void AddCutQuotedPrintable(std::string_view q);

    std::string fPrimary;
    std::string fEncoding;
    std::string fCharset;
    std::vector<std::unique_ptr<TMimePart>> fSubParts;
};

}  // namespace lmv::mail
