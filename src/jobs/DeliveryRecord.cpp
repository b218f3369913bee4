// The record of delivered, not yet filed, e-mail jobs.
#include "jobs/DeliveryRecord.h"

#include <algorithm>

#include "mail/mime/codecs.h"
#include "mail/net/digests.h"
#include "platform/asciitext.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace lmv {

// Keeps the delivery record as a text file of tab-separated lines. Load parses the whole file, and
// Save rewrites the whole file from a vector. Add and Remove each reload the file, edit the
// entries in memory and save the result, so every change goes back to disk at once. Fingerprint
// hashes an option file's bytes for matching.
std::vector<DeliveryRecord::Entry> DeliveryRecord::Load() const {
    std::vector<Entry> entries;
    if (!platform::IsFile(path_)) return entries;
    const std::string text = platform::ReadFileBytes(path_);
    platform::ForEachLine(text, [&](std::string_view line) {
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        // A line needs two tabs, a non-empty fingerprint and a non-empty name; the month may be
        // empty. For "ab\t\tm", tab1 is 2 and tab2 is 3, so the line is skipped.
        if (tab2 == std::string_view::npos || tab1 == 0 || tab2 == tab1 + 1) return;
        entries.push_back({std::string(line.substr(0, tab1)),
                           std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                           std::string(line.substr(tab2 + 1))});
    });
    return entries;
}

void DeliveryRecord::Save(const std::vector<Entry>& entries) {
    std::string text;
    for (const auto& e : entries) text += e.fingerprint + "\t" + e.optionFile + "\t" + e.month + "\n";
    platform::WriteFileDurably(path_, text);
}

void DeliveryRecord::Add(const Entry& entry) {
    auto entries = Load();
    // Matching ignores ASCII letter case, so Add keeps one entry per option file name.
    std::erase_if(entries, [&](const Entry& e) {
        return platform::AsciiLower(e.optionFile) == platform::AsciiLower(entry.optionFile);
    });
    entries.push_back(entry);
    Save(entries);
}

void DeliveryRecord::Remove(std::string_view optionFile) {
    auto entries = Load();
    const auto before = entries.size();
    std::erase_if(entries, [&](const Entry& e) {
        return platform::AsciiLower(e.optionFile) == platform::AsciiLower(optionFile);
    });
    // The file is rewritten only when an entry was actually dropped.
    if (entries.size() != before) Save(entries);
}

std::string DeliveryRecord::Fingerprint(std::string_view optionFileBytes) {
    // Returns the MD5 as 32 lower-case hex characters.
    return mail::HexLower(mail::Md5Digest(optionFileBytes));
}

}  // namespace lmv
