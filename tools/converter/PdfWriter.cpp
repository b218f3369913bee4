// The PDF output of the converter, on libharu.
#include "PdfWriter.h"

#include <hpdf.h>
#include <hpdf_doc.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/codepage.h"

namespace lmv::converter {

namespace {

// The first error libharu reports for the document; `check` turns it into an exception.
struct ErrorState {
    HPDF_STATUS code = 0;
    HPDF_STATUS detail = 0;
};

// Only the first error is kept, so a later failure that follows from it does not hide the original
// cause.
void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
    auto* state = static_cast<ErrorState*>(data);
    if (state->code == 0) {
        state->code = code;
        state->detail = detail;
    }
}

// Escapes &, <, > and the double quote; every other byte, including UTF-8 sequences, is copied
// unchanged.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct LocalTime {
    std::tm tm{};
    // The local offset from UTC in minutes, positive east of it.
    long offsetMinutes = 0;
};

LocalTime Now() {
    LocalTime t;
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &t.tm);
    // tm_gmtoff is in seconds east of UTC, so 19800 becomes 330.
    t.offsetMinutes = t.tm.tm_gmtoff / 60;
    return t;
}

HPDF_Date ToPdfDate(const LocalTime& t) {
    HPDF_Date d{};
    d.year = t.tm.tm_year + 1900;
    d.month = t.tm.tm_mon + 1;
    d.day = t.tm.tm_mday;
    d.hour = t.tm.tm_hour;
    d.minutes = t.tm.tm_min;
    // A leap second's 60 is clamped so the field stays within 0 to 59.
    d.seconds = std::min(t.tm.tm_sec, 59);
    long off = t.offsetMinutes;
    // An offset of -330 minutes gives '-', 5 hours and 30 minutes; an offset of zero is written as
    // 'Z'.
    d.ind = off == 0 ? 'Z' : off > 0 ? '+' : '-';
    if (off < 0) off = -off;
    d.off_hour = int(off / 60);
    d.off_minutes = int(off % 60);
    return d;
}

// The same moment in the ISO 8601 form XMP uses, ending in "+hh:mm"; a zero offset appears here as
// "+00:00" but as 'Z' in the information dictionary.
std::string IsoDate(const LocalTime& t) {
    char buf[96];
    long off = t.offsetMinutes;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  t.tm.tm_year + 1900, t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min,
                  std::min(t.tm.tm_sec, 59), sign, off / 60, off % 60);
    return buf;
}

// The XMP packet. Its trailing padding is the room the XMP format asks writers to leave so
// that later tools can edit the packet in place.
std::string XmpPacket(const DocumentInfo& info, const std::string& producer,
                      const LocalTime& when) {
    const std::string date = IsoDate(when);
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n"
        "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "   <dc:format>application/pdf</dc:format>\n"
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
        XmlEscaped(info.title) +
        "</rdf:li></rdf:Alt></dc:title>\n"
        "   <xmp:CreatorTool>" +
        XmlEscaped(info.creator) +
        "</xmp:CreatorTool>\n"
        "   <xmp:CreateDate>" +
        date +
        "</xmp:CreateDate>\n"
        "   <xmp:ModifyDate>" +
        date +
        "</xmp:ModifyDate>\n"
        "   <pdf:Producer>" +
        XmlEscaped(producer) +
        "</pdf:Producer>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n";
    // Twenty lines of 99 spaces plus a newline, 2000 bytes of padding.
    for (int k = 0; k < 20; ++k) x += std::string(99, ' ') + "\n";
    x += "<?xpacket end=\"w\"?>";
    return x;
}

}  // namespace

void WritePdf(const std::vector<PageLines>& pages, const PageSetup& setup, const Layout& layout,
              const DocumentInfo& info, const std::string& path) {
    ErrorState error;
    // HPDF_Free runs on every exit, including when `check` throws.
    std::unique_ptr<_HPDF_Doc_Rec, decltype(&HPDF_Free)> doc(HPDF_New(OnError, &error), &HPDF_Free);
    if (!doc) throw PdfError("cannot start a PDF document");
    HPDF_Doc pdf = doc.get();
    // Throws as soon as any error has been recorded, naming the step, so later steps never run on
    // a failed document.
    auto check = [&](const char* step) {
        if (error.code != 0) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "%s failed (PDF library error 0x%04X, detail %u)", step,
                          unsigned(error.code), unsigned(error.detail));
            throw PdfError(buf);
        }
    };

    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    pdf->pdf_version = HPDF_VER_14;  // the metadata stream below is a PDF 1.4 feature
    const LocalTime now = Now();
    const HPDF_Date date = ToPdfDate(now);
    // The information dictionary gets the title in the Windows code page, while the XMP packet
    // below keeps it in UTF-8.
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, platform::Utf8ToAnsi(info.title).c_str());
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, info.creator.c_str());
    HPDF_SetInfoDateAttr(pdf, HPDF_INFO_CREATION_DATE, date);
    HPDF_SetInfoDateAttr(pdf, HPDF_INFO_MOD_DATE, date);
    // Whatever producer libharu has already set is reused, so both places name the same producer;
    // a null value gives an empty one in the packet.
    const char* producer = HPDF_GetInfoAttr(pdf, HPDF_INFO_PRODUCER);
    check("document information");

    // A stream dictionary registered in the document's cross-reference table and then linked from
    // the catalog as its metadata.
    HPDF_Dict metadata = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    if (!metadata) check("metadata");
    HPDF_Dict_AddName(metadata, "Type", "Metadata");
    HPDF_Dict_AddName(metadata, "Subtype", "XML");
    const std::string xmp = XmpPacket(info, producer ? producer : "", now);
    HPDF_Stream_Write(metadata->stream, reinterpret_cast<const HPDF_BYTE*>(xmp.data()),
                      HPDF_UINT(xmp.size()));
    HPDF_Dict_Add(pdf->catalog, "Metadata", metadata);
    check("metadata");

    // Courier in WinAnsiEncoding shows the Windows-1252 lines byte for byte with equal character
    // widths, which the layout's per-line character count relies on.
    HPDF_Font font = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
    check("font");

    for (const PageLines& lines : pages) {
        HPDF_Page page = HPDF_AddPage(pdf);
        check("page");
        if (!page) throw PdfError("the PDF library could not add another page");
        HPDF_Page_SetWidth(page, HPDF_REAL(setup.width));
        HPDF_Page_SetHeight(page, HPDF_REAL(setup.height));
        // A page with no lines is still added at the paper size, so pages left blank by form feeds
        // are kept.
        if (!lines.empty()) {
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(layout.fontSize));
            HPDF_Page_SetTextLeading(page, HPDF_REAL(layout.leading));
            // Scaling is set only when the layout has squeezed the text.
            if (layout.horizontalScale != 100)
                HPDF_Page_SetHorizontalScalling(page, HPDF_REAL(layout.horizontalScale));
            // The first baseline is placed once; each later line moves down by the leading.
            HPDF_Page_MoveTextPos(page, HPDF_REAL(layout.left), HPDF_REAL(layout.firstBaseline));
            bool first = true;
            for (const std::string& line : lines) {
                if (!first) HPDF_Page_MoveToNextLine(page);
                first = false;
                // An empty line still moves down one line, so blank lines keep their space.
                if (!line.empty()) HPDF_Page_ShowText(page, line.c_str());
            }
            HPDF_Page_EndText(page);
        }
        check("page");
    }

    // A failure while saving is caught by the check that follows, which names the path.
    HPDF_SaveToFile(pdf, path.c_str());
    check(("writing " + path).c_str());
}

}  // namespace lmv::converter
