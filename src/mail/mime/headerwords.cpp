// Header texts: encoded words, mailbox texts and quoting.
#include "mail/mime/headerwords.h"

#include <algorithm>

#include "mail/mime/codecs.h"
#include "platform/asciitext.h"

namespace lmv::mail {

// Only "_" is exempt among the specials, so "a_b" stays literal, while "a,b" or any byte of 128 or
// more needs encoding. Plain spaces never trigger encoding, since byte 32 lies outside both sets.
bool NeedsEncodedWord(std::string_view value) {
    for (unsigned char b : value) {
        if (b == '_') continue;
        if (HeaderSpecials.Contains(b) || ControlAndHighBytes.Contains(b)) return true;
    }
    return false;
}

std::string EncodeWords(std::string_view value, TCharsetCode from, TCharsetCode wordCode) {
    // The text is transcoded first and then escaped, so the escapes describe bytes of the word
    // charset. Spaces pass through the escaping unchanged and become "_" in the loop below.
    const std::string s = QuotedPrintableWord(TranscodeText(value, from, wordCode, true));
    const std::string name = CharsetName(wordCode);
    std::string result;
    std::string chunk;
    auto emit = [&] {
        if (!result.empty()) result += ' ';
        result += "=?" + name + "?Q?" + chunk + "?=";
        chunk.clear();
    };
    // A word is closed only right after a "_" that stood for a space, once it holds more than 32
    // characters. A long run without spaces therefore stays in one word, whatever its length.
    for (char c : s) {
        if (c != ' ') {
            chunk += c;
            continue;
        }
        chunk += '_';
        // Words close only after a space, so a run without spaces is never split.
        if (chunk.size() > 32) emit();
    }
    // This flushes the text after the last space. An empty input gives an empty result, because
    // emit is never called.
    if (!chunk.empty()) emit();
    return result;
}

std::string EncodeHeaderText(std::string_view value, TCharsetCode from) {
    if (!NeedsEncodedWord(value)) return std::string(value);
    return EncodeWords(value, from, ChooseWordCharset(value, from, WordCharsets()));
}

namespace {

// The longest run without a blank in `text`.
std::size_t LongestRun(std::string_view text) {
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        // Both space and tab reset the run, so "ab cd" gives 2.
        run = (c == ' ' || c == '\t') ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

std::string EncodeUnstructuredText(std::string_view value, TCharsetCode from) {
    std::string text = EncodeHeaderText(value, from);
    // EncodeHeaderText never splits a spaceless run, so its output can still exceed kMaxHeaderRun
    // and needs this second path.
    if (LongestRun(text) <= kMaxHeaderRun) return text;
    // A word no fold can break: written as encoded words of bounded length, which readers
    // join again without a blank.
    const TCharsetCode wordCode = ChooseWordCharset(value, from, WordCharsets());
    // This re-encodes the original value, not `text`, so the chunking below works on one stream of
    // escapes.
    const std::string qp = QuotedPrintableWord(TranscodeText(value, from, wordCode, true));
    const std::string name = CharsetName(wordCode);
    const bool utf8 = wordCode == TCharsetCode::UTF_8;
    std::string result, chunk;
    auto emit = [&] {
        if (!result.empty()) result += ' ';
        result += "=?" + name + "?Q?" + chunk + "?=";
        chunk.clear();
    };
    for (std::size_t k = 0; k < qp.size();) {
        // One token: "=XX" or one character ("_" stands for a blank).
        const std::size_t len = qp[k] == '=' && k + 2 < qp.size() ? 3 : 1;
        const std::string_view token(qp.data() + k, len);
        // Never between the bytes of one UTF-8 character.
        const bool continuation = utf8 && len == 3 && (token[1] == '8' || token[1] == '9' ||
                                                       token[1] == 'A' || token[1] == 'B');
        if (chunk.size() >= 45 && !continuation) emit();
        chunk += token;
        k += len;
    }
    if (!chunk.empty()) emit();
    return result;
}

std::string EncodeHeaderAddress(std::string_view mailbox, TCharsetCode from) {
    const std::string name = DisplayNameOf(mailbox);
    const std::string address = AddressOf(mailbox);
    // A mailbox with no display name becomes the bare address, with no quotes or angle brackets.
    if (name.empty()) return address;
    return "\"" + EncodeHeaderText(name, from) + "\" <" + address + ">";
}

std::string AddressOf(std::string_view mailbox) {
    std::string_view s = mailbox;
    if (const auto open = s.find('<'); open != std::string_view::npos) {
        s.remove_prefix(open + 1);
        // With no ">" after the "<", the whole rest is kept. For example, "Ann <a@b" gives "a@b".
        if (const auto close = s.find('>'); close != std::string_view::npos) s = s.substr(0, close);
    }
    return std::string(platform::Trim(s));
}

std::string DisplayNameOf(std::string_view mailbox) {
    const std::string_view s = platform::Trim(mailbox);
    std::string_view name;
    // The quoted part wins over "<" and "(". For example, "\"Ann\" <a@b>" gives "Ann", and "a@b
    // (Ann)" gives "Ann". Without a closing quote or parenthesis, find returns npos and the rest
    // of the text is kept.
    if (const auto quote = s.find('"'); quote != std::string_view::npos) {
        name = s.substr(quote + 1);
        name = name.substr(0, name.find('"'));
    } else if (const auto angle = s.find('<'); angle != std::string_view::npos) {
        name = s.substr(0, angle);
    } else if (const auto paren = s.find('('); paren != std::string_view::npos) {
        name = s.substr(paren + 1);
        name = name.substr(0, name.find(')'));
    }
    return std::string(platform::Trim(name));
}

std::string QuoteText(std::string_view text, char quote) {
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        // Each quote inside is doubled. For example, a"b with '"' becomes "a""b", quotes included.
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

}  // namespace lmv::mail
