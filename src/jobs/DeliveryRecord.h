// The durable record of e-mail jobs that were delivered but not yet filed. A delivery is
// written here, and synced to disk, the moment the server accepts the message, before
// anything else happens; the entry goes once the option file has left EDI\. The stage reads
// the record at every run (and so after a restart): a recorded job is filed, never sent again.
//
// The one window no record can close: the server committed the message but its reply never
// reached us (connection lost, time-out). The job then counts as failed and lands in
// EDI\Erros, where nobody resends it without looking.
//
// One line per entry: fingerprint (MD5 of the option file's bytes, in hex), TAB, option file
// name, TAB, month folder (yyyy-mm) of the send. A file named like a recorded one but with
// other content is a new job, not a recorded one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lmv {

class DeliveryRecord {
public:
    struct Entry {
        std::string fingerprint;
        std::string optionFile;  // name only, as found in EDI
        std::string month;       // yyyy-mm of the send
    };

    explicit DeliveryRecord(std::string path) : path_(std::move(path)) {}

    // The entries on disk; none when the file is missing. Lines that do not parse are
    // passed over. Throws platform::FileError when the file exists but cannot be read.
    std::vector<Entry> Load() const;
    // Adds an entry (replacing one for the same option file) and syncs it to disk before it
    // returns. Throws platform::FileError.
    void Add(const Entry& entry);
    // Drops the entry of an option file (letter case ignored), durably. Throws FileError.
    void Remove(std::string_view optionFile);

    static std::string Fingerprint(std::string_view optionFileBytes);
    const std::string& Path() const { return path_; }

private:
    void Save(const std::vector<Entry>& entries);
    std::string path_;
};

}  // namespace lmv
