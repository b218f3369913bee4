// One MIME part: fields, body encoding, header lines and composition.
#include "mail/mime/TMimePart.h"

#include <algorithm>

#include "mail/mime/codecs.h"
#include "mail/mime/headerwords.h"
#include "mail/mime/mimeutils.h"
#include "platform/asciitext.h"
#include "platform/textfile.h"

namespace lmv::mail {

namespace {

// Header lines are written as single lines: a line break inside a value written unencoded
// (a description, a custom header) would otherwise start a header of its own.
std::string SingleLine(std::string_view line) {
    // Each CR and each LF becomes one space: "a\r\nb" becomes "a  b".
    std::string out(line);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

}  // namespace

TMimePart::TMimePart() : TargetCharset(SystemCharset()) {}

void TMimePart::Clear() {
    fPrimary.clear();
    fEncoding.clear();
    fCharset.clear();
    PrimaryCode = TMimePrimary::MP_TEXT;
    Secondary.clear();
    EncodingCode = TMimeEncoding::ME_7BIT;
    CharsetCode = TCharsetCode::ISO_8859_1;
    // TargetCharset goes back to the system charset, as in the constructor.
    TargetCharset = SystemCharset();
    Description.clear();
    Disposition.clear();
    ContentID.clear();
    Boundary.clear();
    FileName.clear();
    PartBody.Clear();
    Headers.Clear();
    PrePart.Clear();
    PostPart.Clear();
    DecodedLines.clear();
    // shrink_to_fit also gives back the buffer, which may have held a whole attachment.
    DecodedLines.shrink_to_fit();
    ConvertCharset = true;
    // Destroying the children invalidates every pointer that AddSubPart or GetSubPart returned for
    // them.
    fSubParts.clear();
}

TMimePart* TMimePart::AddSubPart() {
    // Each child has its own allocation, so a pointer returned here stays valid when later
    // additions grow the vector.
    fSubParts.push_back(std::make_unique<TMimePart>());
    return fSubParts.back().get();
}

TMimePart* TMimePart::GetSubPart(int index) const {
    if (index < 0 || index >= GetSubPartCount()) return nullptr;
    return fSubParts[static_cast<std::size_t>(index)].get();
}

void TMimePart::SetPrimary(std::string_view value) {
    fPrimary = value;
    const std::string upper = platform::AsciiUpper(value);
    PrimaryCode = TMimePrimary::MP_BINARY;
    if (upper.starts_with("TEXT"))
        PrimaryCode = TMimePrimary::MP_TEXT;
    else if (upper.starts_with("MULTIPART"))
        PrimaryCode = TMimePrimary::MP_MULTIPART;
    else if (upper.starts_with("MESSAGE"))
        PrimaryCode = TMimePrimary::MP_MESSAGE;
}

void TMimePart::SetEncoding(std::string_view value) {
    fEncoding = value;
    const std::string upper = platform::AsciiUpper(value);
    EncodingCode = TMimeEncoding::ME_7BIT;
    if (upper.starts_with("8BIT"))
        EncodingCode = TMimeEncoding::ME_8BIT;
    else if (upper.starts_with("QUOTED-PRINTABLE"))
        EncodingCode = TMimeEncoding::ME_QUOTED_PRINTABLE;
    else if (upper.starts_with("BASE64"))
        EncodingCode = TMimeEncoding::ME_BASE64;
    else if (upper.starts_with("X-UU"))
        EncodingCode = TMimeEncoding::ME_UU;
    else if (upper.starts_with("X-XX"))
        EncodingCode = TMimeEncoding::ME_XX;
}

void TMimePart::SetCharset(std::string_view value) {
    if (value.empty()) return;
    fCharset = value;
    CharsetCode = CharsetFromName(value);
}

void TMimePart::MimeTypeFromExt(std::string_view fileName) {
    // Both fields start empty so the fallbacks below can tell whether the table matched;
    // SetPrimary("") also sets PrimaryCode to MP_BINARY.
    SetPrimary("");
    Secondary.clear();
    const std::size_t separator = fileName.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = fileName.rfind('.');
    // A dot counts only when it lies in the last path component: "report.tar.gz" gives ".GZ", and
    // everything through its dot is then removed, leaving "GZ".
    std::string key = (dot != std::string_view::npos && dot >= nameStart)
                          ? platform::AsciiUpper(fileName.substr(dot))
                          : std::string();
    // A name with no such dot is looked up whole and uppercased: "pdf" gives "PDF".
    if (key.empty()) key = platform::AsciiUpper(fileName);
    if (const std::size_t first = key.find('.'); first != std::string::npos)
        key.erase(0, first + 1);
    // The first row whose Key equals the uppercased key wins; a Key with lowercase letters or a
    // leading dot can never match.
    for (const auto& row : MimeTypes()) {
        if (key == row.Key) {
            SetPrimary(row.Primary);
            Secondary = row.Secondary;
            break;
        }
    }
    if (fPrimary.empty()) SetPrimary("application");
    if (Secondary.empty()) Secondary = "octet-stream";
}

void TMimePart::AddCutQuotedPrintable(std::string_view q) {
    // Clamping to at least 1 keeps a zero or negative MaxLineLength from stalling the loop; with
    // the default 78, a line of 77 characters goes out whole.
    const auto limit = static_cast<std::size_t>(std::max<std::int32_t>(MaxLineLength, 1));
    std::string line;
    for (;;) {
        if (q.size() < limit) {
            PartBody.Add(q);
            return;
        }
        const std::size_t e = LastPosWithin("=", q, limit);
        const std::size_t b = LastPosWithin(" ", q, limit);
        std::size_t x;
        // The cut goes at the later of the positions LastPosWithin reports for "=" and for a
        // space, less one; when it reports neither, or the result is 0, the cut goes at the limit
        // so `q` always shrinks.
        if (e == 0 && b == 0)
            x = limit;
        else if (b < e)
            x = e - 1;
        else
            x = b - 1;
        if (x == 0) x = limit;
        line.assign(q.substr(0, x));
        q.remove_prefix(std::min(x, q.size()));
        // Every piece but the last ends in "=", a soft break that the decoder joins to the next
        // line.
        if (!q.empty()) line += '=';
        PartBody.Add(line);
        if (q.empty()) return;
    }
}

void TMimePart::EncodePart() {
    // UU and XX bodies are written as base64; SetEncoding also sets EncodingCode to ME_BASE64.
    if (EncodingCode == TMimeEncoding::ME_UU || EncodingCode == TMimeEncoding::ME_XX)
        SetEncoding("base64");
    PartBody.Clear();
    if (PrimaryCode == TMimePrimary::MP_MULTIPART || PrimaryCode == TMimePrimary::MP_MESSAGE) {
        // Multipart and message content is copied line by line, with no transfer encoding.
        platform::ForEachLine(DecodedLines, [&](std::string_view line) { PartBody.Add(line); });
        return;
    }

    // Binary content is encoded straight from the part's buffer; only a converted text
    // needs a buffer of its own.
    std::string converted;
    std::string_view s = DecodedLines;
    // Only text with ConvertCharset set and an encoding other than 7bit is converted between
    // TargetCharset and CharsetCode, with ByteOrderMark(CharsetCode) in front; 7bit text goes out
    // as it is.
    if (ConvertCharset && PrimaryCode == TMimePrimary::MP_TEXT &&
        EncodingCode != TMimeEncoding::ME_7BIT) {
        converted = ByteOrderMark(CharsetCode) + TranscodeText(s, TargetCharset, CharsetCode);
        s = converted;
    }

    if (EncodingCode == TMimeEncoding::ME_BASE64) {
        // Each 54-byte piece encodes to exactly 72 base64 characters (54 / 3 × 4), so 100 bytes
        // make two lines of 72 and 64 characters; reserving every line up front puts the whole
        // body in one block, and empty content gives no lines.
        constexpr std::size_t kPiece = 54;
        const std::size_t pieces = (s.size() + kPiece - 1) / kPiece;
        PartBody.Reserve(pieces, pieces * 72);
        std::string line;
        line.reserve(72);
        for (std::size_t at = 0; at < s.size(); at += kPiece) {
            line.clear();
            Base64EncodeAppend(s.substr(at, kPiece), line);
            PartBody.Add(line);
        }
        return;
    }

    auto addLine = [&](std::string_view line) {
        if (EncodingCode == TMimeEncoding::ME_QUOTED_PRINTABLE)
            AddCutQuotedPrintable(QuotedPrintableBody(line));
        else
            PartBody.Add(line);
    };
    // Binary content is handled as one line, so its line breaks are encoded instead of split on;
    // text is split into lines first.
    if (PrimaryCode == TMimePrimary::MP_BINARY)
        addLine(s);
    else
        platform::ForEachLine(s, addLine);

    if (PrimaryCode == TMimePrimary::MP_BINARY &&
        EncodingCode == TMimeEncoding::ME_QUOTED_PRINTABLE && !PartBody.empty()) {
        // The soft break that keeps the binary content free of a final line break.
        LineList body;
        // Lines in shared blocks cannot be changed in place, so the body is rebuilt line by line,
        // with "=" added to the last line.
        const std::size_t last = PartBody.size() - 1;
        std::size_t i = 0;
        for (auto line : PartBody) {
            if (i++ == last)
                body.Add(std::string(line) + "=");
            else
                body.Add(line);
        }
        PartBody = std::move(body);
    }
}

void TMimePart::EncodePartHeader() {
    // Headers is cleared first so repeated calls replace the lines instead of adding to them.
    Headers.Clear();
    if (Secondary.empty()) {
        switch (PrimaryCode) {
            case TMimePrimary::MP_TEXT:
                Secondary = "plain";
                break;
            case TMimePrimary::MP_MULTIPART:
                Secondary = "mixed";
                break;
            case TMimePrimary::MP_MESSAGE:
                Secondary = "rfc822";
                break;
            case TMimePrimary::MP_BINARY:
                Secondary = "octet-stream";
                break;
        }
    }
    const std::string quotedName = FileName.empty()
                                       ? std::string()
                                       : QuoteText(EncodeHeaderText(FileName, TargetCharset), '"');

    std::string type = fPrimary + "/" + Secondary;
    // Text gets a charset parameter and multipart gets a quoted boundary, as in "Content-type:
    // Multipart/mixed; boundary="b1"" when fPrimary is "Multipart"; message and binary parts get
    // neither.
    if (PrimaryCode == TMimePrimary::MP_TEXT)
        type += "; charset=" + CharsetName(CharsetCode);
    else if (PrimaryCode == TMimePrimary::MP_MULTIPART)
        type += "; boundary=\"" + Boundary + "\"";
    if (!FileName.empty()) type += "; name=" + quotedName;
    Headers.Add("Content-type: " + type);

    // Multipart and message parts get no Content-Transfer-Encoding line; UU and XX are named
    // Base64, which matches what EncodePart writes.
    if (PrimaryCode == TMimePrimary::MP_TEXT || PrimaryCode == TMimePrimary::MP_BINARY) {
        const char* name = "7bit";
        switch (EncodingCode) {
            case TMimeEncoding::ME_8BIT:
                name = "8bit";
                break;
            case TMimeEncoding::ME_QUOTED_PRINTABLE:
                name = "Quoted-printable";
                break;
            case TMimeEncoding::ME_BASE64:
            case TMimeEncoding::ME_UU:
            case TMimeEncoding::ME_XX:
                name = "Base64";
                break;
            default:
                break;
        }
        Headers.Add(std::string("Content-Transfer-Encoding: ") + name);
    }
    if (!ContentID.empty()) Headers.Add("Content-ID: " + ContentID);
    if (!Disposition.empty()) {
        std::string line = "Content-Disposition: " + platform::AsciiLower(Disposition);
        if (!FileName.empty()) line += "; FileName=" + quotedName;
        Headers.Add(line);
    }
    // Description is written unencoded; ComposeParts turns any line break in it into spaces.
    if (!Description.empty()) Headers.Add("Content-Description: " + Description);
}

namespace {
constexpr std::size_t kMaxLineOctets = 998;
}  // namespace

void TMimePart::ComposeParts() {
    Lines.Clear();
    // Each header line is folded into lines shorter than MaxLineLength (at least 1); a line that
    // is already shorter goes out whole.
    const auto limit = static_cast<std::size_t>(std::max<std::int32_t>(MaxLineLength, 1));
    for (auto header : Headers) {
        const std::string whole = SingleLine(header);
        std::string_view h = whole;
        for (;;) {
            if (h.size() < limit) {
                Lines.Add(h);
                break;
            }
            const std::size_t d1 = LastPosWithin("; ", h, limit);
            const std::size_t d2 = LastPosWithin(" ", h, limit);
            const std::size_t d3 = LastPosWithin(", ", h, limit);
            std::size_t x;
            if (d1 <= 1 && d2 <= 1 && d3 <= 1) {
                // No usable space within the limit: cut at the first space after the first
                // character, or not at all.
                const std::size_t space = h.find(' ', 1);
                x = space == std::string_view::npos ? h.size() : space;
            } else {
                // The cut prefers the last "; " within the limit, then the last ", ", then the
                // place before the last space; positions 0 and 1 count as none found.
                x = d1 > 0 ? d1 : (d3 > 0 ? d3 : d2 - 1);
            }
            // No line of a message may pass 998 octets: what no blank could fold is cut there
            // (only a structured field of that size gets here; texts are encoded words).
            if (x > kMaxLineOctets) x = kMaxLineOctets;
            Lines.Add(h.substr(0, x));
            h.remove_prefix(x);
            if (h.empty()) break;
            // The rest of a word cut at 998 goes out as continuation lines of one space plus at
            // most 997 octets, so each stays within 998: 2500 unbroken octets give 998, then 1 +
            // 997, then 1 + 505.
            if (x == kMaxLineOctets && h.front() != ' ' && h.front() != '\t') {
                // A cut inside a word goes on as folded lines.
                while (!h.empty()) {
                    const std::size_t n = std::min(h.size(), kMaxLineOctets - 1);
                    Lines.Add(" " + std::string(h.substr(0, n)));
                    h.remove_prefix(n);
                }
                break;
            }
        }
    }
    // The empty line that ends the header block is always written, even when there are no headers.
    Lines.Add("");

    // The order is PrePart, then each child after a "--" boundary line, then the closing
    // "--boundary--" line, then PostPart; each child is composed before its lines are shared in,
    // not copied.
    if (PrimaryCode == TMimePrimary::MP_MULTIPART) {
        Lines.AddAll(PrePart);
        for (const auto& child : fSubParts) {
            Lines.Add("--" + Boundary);
            child->ComposeParts();
            Lines.AddAll(child->Lines);
        }
        Lines.Add("--" + Boundary + "--");
        Lines.AddAll(PostPart);
    }
    if (PrimaryCode != TMimePrimary::MP_MESSAGE) {
        Lines.AddAll(PartBody);
    } else if (!fSubParts.empty()) {
        fSubParts.front()->ComposeParts();
        Lines.AddAll(fSubParts.front()->Lines);
    }
}

}  // namespace lmv::mail
