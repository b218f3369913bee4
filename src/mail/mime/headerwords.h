// Header texts: the test whether a text must be encoded, "Q" encoded words (RFC 2047
// syntax), mailbox texts split into address and display name, and quoting.
//
// Nothing here reports an error; every function is free of state and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "mail/mime/charsets.h"

namespace lmv::mail {

// True when any byte is a header special other than "_", a control byte or a byte of 128
// or more.
bool NeedsEncodedWord(std::string_view value);

// The value converted from `from` to `wordCode` and written as "Q" encoded words, closed
// only after a space once a word holds more than 32 characters.
std::string EncodeWords(std::string_view value, TCharsetCode from, TCharsetCode wordCode);

// The value itself when it needs no encoding, otherwise encoded words in the charset that
// ChooseWordCharset picks among WordCharsets.
std::string EncodeHeaderText(std::string_view value, TCharsetCode from);

// A run of this many characters without a blank still fits one header line (998 octets) with
// its field name.
inline constexpr std::size_t kMaxHeaderRun = 900;

// EncodeHeaderText for an unstructured field (Subject, Organization): a run without blanks
// too long for one header line is written as encoded words of bounded length instead.
std::string EncodeUnstructuredText(std::string_view value, TCharsetCode from);

// A mailbox text as a header entry: the bare address, or the display name (encoded where
// needed) in double quotes, a space and the address in angle brackets.
std::string EncodeHeaderAddress(std::string_view mailbox, TCharsetCode from);

// The address of a mailbox text: what follows the first "<" up to the next ">" (the whole
// text without "<"), trimmed of spaces and control characters.
std::string AddressOf(std::string_view mailbox);

// The display name of a mailbox text: the quoted part, else what stands before "<", else
// the comment in parentheses, else empty; trimmed.
std::string DisplayNameOf(std::string_view mailbox);

// The text in `quote` characters, each `quote` inside doubled.
std::string QuoteText(std::string_view text, char quote);

}  // namespace lmv::mail
