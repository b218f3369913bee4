// Byte-level encoders: hexadecimal escapes, quoted-printable and base64.
// Base64 and quoted-printable carry every attachment and body, so they work on whole
// buffers with lookup tables and a single allocation.
#include "mail/mime/codecs.h"

namespace lmv::mail {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Body escaping covers "=" and the bytes of ControlAndHighBytes; header words add HeaderSpecials
// instead of "=".
constexpr ByteSet kBodyEscapes = ByteSet{"="} | ControlAndHighBytes;
constexpr ByteSet kWordEscapes = HeaderSpecials | ControlAndHighBytes;

// Value of each base64 character, or -1 for bytes outside the alphabet.
constexpr std::array<signed char, 256> MakeBase64Values() {
    std::array<signed char, 256> values{};
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    return values;
}
constexpr auto kBase64Values = MakeBase64Values();

}  // namespace

// Counts the escaped bytes first so the output is allocated once at its exact size; each escaped
// byte grows by two. For example, 0xE9 with marker "=" becomes "=E9".
std::string HexEscape(std::string_view value, char marker, const ByteSet& set) {
    std::size_t escaped = 0;
    for (unsigned char b : value) escaped += set.Contains(b) ? 1 : 0;
    std::string out(value.size() + 2 * escaped, '\0');
    char* p = out.data();
    for (unsigned char b : value) {
        if (set.Contains(b)) {
            *p++ = marker;
            *p++ = kHexUpper[b >> 4];
            *p++ = kHexUpper[b & 15];
        } else {
            *p++ = static_cast<char>(b);
        }
    }
    return out;
}

std::string QuotedPrintableBody(std::string_view value) {
    return HexEscape(value, '=', kBodyEscapes);
}

std::string QuotedPrintableWord(std::string_view value) {
    return HexEscape(value, '=', kWordEscapes);
}

// Appends after any existing content of out. The size is rounded up to whole groups of four; for
// example, 5 input bytes give (5 + 2) / 3 * 4 = 8 characters, one full group and then a two-byte
// tail ending in one "=".
void Base64EncodeAppend(std::string_view value, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + (value.size() + 2) / 3 * 4);
    char* p = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(value.data());
    std::size_t n = value.size();
    while (n >= 3) {
        const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
        p[0] = kBase64Alphabet[v >> 18];
        p[1] = kBase64Alphabet[(v >> 12) & 63];
        p[2] = kBase64Alphabet[(v >> 6) & 63];
        p[3] = kBase64Alphabet[v & 63];
        p += 4;
        in += 3;
        n -= 3;
    }
    if (n == 2) {
        const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8);
        p[0] = kBase64Alphabet[v >> 18];
        p[1] = kBase64Alphabet[(v >> 12) & 63];
        p[2] = kBase64Alphabet[(v >> 6) & 63];
        p[3] = '=';
    } else if (n == 1) {
        const unsigned v = unsigned{in[0]} << 16;
        p[0] = kBase64Alphabet[v >> 18];
        p[1] = kBase64Alphabet[(v >> 12) & 63];
        p[2] = '=';
        p[3] = '=';
    }
}

std::string Base64Encode(std::string_view value) {
    std::string out;
    Base64EncodeAppend(value, out);
    return out;
}

// Bytes outside the alphabet are skipped. A tail of three characters holds 18 bits and yields two
// bytes; a tail of two holds 12 bits and yields one, so "QQ==" gives (16 << 6 | 16) >> 4 = 65,
// "A". A lone trailing character is dropped.
std::string Base64Decode(std::string_view value) {
    std::string out;
    out.reserve(value.size() / 4 * 3 + 3);
    unsigned group = 0;
    int count = 0;
    for (unsigned char c : value) {
        const int v = kBase64Values[c];
        if (v < 0) continue;
        group = (group << 6) | static_cast<unsigned>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>(group >> 16));
            out.push_back(static_cast<char>((group >> 8) & 255));
            out.push_back(static_cast<char>(group & 255));
            group = 0;
            count = 0;
        }
    }
    if (count == 3) {
        out.push_back(static_cast<char>(group >> 10));
        out.push_back(static_cast<char>((group >> 2) & 255));
    } else if (count == 2) {
        out.push_back(static_cast<char>(group >> 4));
    }
    return out;
}

// Two lower-case hex digits per byte, written into a buffer sized once, so 0xE9 becomes "e9".
std::string HexLower(std::string_view value) {
    std::string out(value.size() * 2, '\0');
    char* p = out.data();
    for (unsigned char b : value) {
        *p++ = kHexLower[b >> 4];
        *p++ = kHexLower[b & 15];
    }
    return out;
}

}  // namespace lmv::mail
