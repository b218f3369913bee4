// INI files read and written afresh on every call, as the Windows profile functions do.
// Lines are kept as they are; only the line that a write concerns changes or is added.
#include "platform/profile.h"

#include <sys/stat.h>

#include <optional>

#include "platform/asciitext.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv::platform {
namespace {

// The most characters a read value keeps; CutValue counts UTF-8 lead bytes against it.
constexpr std::size_t kValueLimit = 2047;

enum class Encoding { Ansi, Utf8Bom, Utf16Le, Utf16Be };

// The encoding found at load is kept so that Encode writes the file back in the same form.
struct ProfileFile {
    // The value for a file with no mark, and for one that could not be read, so a new file is
    // written through Utf8ToAnsi.
    Encoding encoding = Encoding::Ansi;
    std::vector<std::string> lines;  // UTF-8
};

// Blanks around names and values are spaces and tabs.
std::string_view Trim(std::string_view s) {
    return TrimOf(s, " \t");
}

// Nullopt only when the file cannot be read. The mark is checked here only to remember the
// encoding; DecodeText makes its own check to strip the mark and decode, so the two checks must
// agree.
std::optional<ProfileFile> Load(const std::string& file) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const FileError&) {
        return std::nullopt;
    }
    ProfileFile pf;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        pf.encoding = Encoding::Utf8Bom;
    else if (bytes.starts_with("\xFF\xFE"))
        pf.encoding = Encoding::Utf16Le;
    else if (bytes.starts_with("\xFE\xFF"))
        pf.encoding = Encoding::Utf16Be;
    pf.lines = SplitLines(DecodeText(bytes));
    return pf;
}

// Every line, the last too, ends in CR LF, so a file that ended without a break gains one when
// written.
std::string Encode(const ProfileFile& pf) {
    std::string text;
    for (const auto& line : pf.lines) text += line + "\r\n";
    switch (pf.encoding) {
        case Encoding::Ansi:
            return Utf8ToAnsi(text);
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be: {
            // Each UTF-16 unit is written as two bytes, high byte first only for big endian.
            bool be = pf.encoding == Encoding::Utf16Be;
            std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
            for (char16_t u : Utf8ToUtf16(text)) {
                out += be ? char(u >> 8) : char(u & 0xFF);
                out += be ? char(u & 0xFF) : char(u >> 8);
            }
            return out;
        }
    }
    // Reached only by an Encoding value outside the enum.
    return text;
}

// The section name of a header line, or nullopt when the line is no header.
std::optional<std::string_view> SectionOf(std::string_view line) {
    // Text after ']' is ignored, so "[Main] ; note" still names Main; "[]" gives an empty name.
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key, value;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    // A line starting with ';' is a comment; a line without '=' is skipped as neither key nor
    // header.
    if (t.empty() || t.front() == ';') return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // The split is at the first '=', so "a=b=c" gives key a and value b=c.
    return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// [first, end) line range of the section's body, or nullopt when absent.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const ProfileFile& pf,
                                                               const std::string& section) {
    // The first header with the name wins; a later section of the same name is never read or
    // written.
    for (std::size_t k = 0; k < pf.lines.size(); ++k) {
        auto name = SectionOf(pf.lines[k]);
        if (!name || !EqualsNoCase(*name, section)) continue;
        std::size_t end = k + 1;
        while (end < pf.lines.size() && !SectionOf(pf.lines[end])) ++end;
        return std::make_pair(k + 1, end);
    }
    return std::nullopt;
}

std::string Unquote(std::string_view v) {
    // Quotes are dropped only when the same kind opens and closes the value: 'x' gives x, but "x'
    // stays as written.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string CutValue(std::string value) {
    // Cut at a character boundary: the reading buffer counts characters, not bytes.
    std::size_t chars = 0;
    for (std::size_t k = 0; k < value.size(); ++k) {
        // Continuation bytes are skipped, so the cut falls only on a character's first byte. The
        // check fires at the start of the 2048th character, which keeps exactly 2047.
        if ((static_cast<unsigned char>(value[k]) & 0xC0) == 0x80) continue;
        if (chars++ == kValueLimit) return value.substr(0, k);
    }
    return value;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file) {
    auto pf = Load(file);
    // The default is cut like a found value.
    if (!pf) return CutValue(def);
    auto range = FindSection(*pf, section);
    if (!range) return CutValue(def);
    for (std::size_t k = range->first; k < range->second; ++k) {
        auto kl = KeyOf(pf->lines[k]);
        // The first matching key in the section wins; later duplicates are never read.
        if (kl && EqualsNoCase(kl->key, key)) return CutValue(Unquote(kl->value));
    }
    return CutValue(def);
}

std::vector<std::string> GetPrivateProfileKeys(const std::string& section,
                                               const std::string& file) {
    std::vector<std::string> keys;
    auto pf = Load(file);
    if (!pf) return keys;
    auto range = FindSection(*pf, section);
    if (!range) return keys;
    for (std::size_t k = range->first; k < range->second; ++k)
        if (auto kl = KeyOf(pf->lines[k])) keys.emplace_back(kl->key);
    return keys;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
    auto loaded = Load(file);
    // Also true when an existing file could not be read; it decides whether the mode is set after
    // the write.
    bool created = !loaded;
    ProfileFile pf = loaded.value_or(ProfileFile{});
    std::string line = key + "=" + value;
    if (auto range = FindSection(pf, section)) {
        // New keys go after the section's last key line, not after trailing blank or comment
        // lines; in a section with no keys they go right after the header.
        std::size_t insertAt = range->first;
        bool replaced = false;
        for (std::size_t k = range->first; k < range->second; ++k) {
            auto kl = KeyOf(pf.lines[k]);
            if (!kl) continue;
            if (EqualsNoCase(kl->key, key)) {
                // The whole line is rewritten: the key takes the caller's spelling and any blanks
                // around '=' are lost.
                pf.lines[k] = line;
                replaced = true;
                break;
            }
            insertAt = k + 1;
        }
        if (!replaced) pf.lines.insert(pf.lines.begin() + std::ptrdiff_t(insertAt), line);
    } else {
        // A missing section is appended at the end of the file, holding only this key.
        pf.lines.push_back("[" + section + "]");
        pf.lines.push_back(line);
    }
    try {
        // The whole file is rewritten on every call.
        WriteFileBytes(file, Encode(pf));
    } catch (const FileError&) {
        return false;
    }
    // Settings files hold account passwords: a file we create is for its owner's eyes only.
    if (created) chmod(ResolvePath(file).c_str(), 0600);
    return true;
}

}  // namespace lmv::platform
