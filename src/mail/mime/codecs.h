// Byte-level encoders of the mail subsystem: hexadecimal escapes, quoted-printable for bodies
// and header words, and base64.
//
// None of these functions reports an error: every byte string has an encoding, and
// Base64Decode skips whatever it cannot read. All are free of state and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lmv::mail {

// A set of byte values, usable at compile time.
class ByteSet {
public:
    constexpr ByteSet() = default;
    constexpr explicit ByteSet(std::string_view members) {
        for (char c : members) bits_[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool Contains(unsigned char b) const { return bits_[b]; }
    constexpr ByteSet& Add(unsigned char b) {
        bits_[b] = true;
        return *this;
    }
    constexpr ByteSet& AddRange(unsigned first, unsigned last) {
        for (unsigned b = first; b <= last; ++b) bits_[b] = true;
        return *this;
    }
    constexpr ByteSet operator|(const ByteSet& other) const {
        ByteSet r;
        for (std::size_t i = 0; i < 256; ++i) r.bits_[i] = bits_[i] || other.bits_[i];
        return r;
    }

private:
    std::array<bool, 256> bits_{};
};

// The bytes that force a header text into encoded words: " ( ) , / : ; < = > ? @ [ \ ] _
inline constexpr ByteSet HeaderSpecials{"\"(),/:;<=>?@[\\]_"};
// Bytes 0-31 and 127-255.
inline constexpr ByteSet ControlAndHighBytes = ByteSet{}.AddRange(0, 31).AddRange(127, 255);

// Every byte in `set` becomes `marker` and two upper-case hexadecimal digits; the others are
// copied.
std::string HexEscape(std::string_view value, char marker, const ByteSet& set);

// Quoted-printable escaping of one body line: "=" and control and high bytes are escaped,
// everything else (spaces at the end of the line too) stays literal. Cutting into lines of
// limited length is the composer's job.
std::string QuotedPrintableBody(std::string_view value);

// Quoted-printable escaping for "Q" encoded words: the header specials and control and high
// bytes are escaped; spaces stay for the word encoder to turn into "_".
std::string QuotedPrintableWord(std::string_view value);

// Base64 with the standard alphabet and "=" padding, as one unbroken text.
std::string Base64Encode(std::string_view value);

// Appends the base64 form of `value` to `out` (no allocation beyond the growth of `out`).
void Base64EncodeAppend(std::string_view value, std::string& out);

// Base64 decoding that skips every byte outside the alphabet (padding and line breaks
// included). A final group of three or two characters yields two or one byte; a lone final
// character yields nothing.
std::string Base64Decode(std::string_view value);

// Two lower-case hexadecimal digits per byte.
std::string HexLower(std::string_view value);

}  // namespace lmv::mail
