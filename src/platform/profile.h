// Private-profile (INI) files with Windows semantics: sections and keys match without regard to
// case, values come back with surrounding blanks removed, every call reads or writes the file
// afresh, and a write creates the file or section when missing and keeps every other line.
#pragma once

#include <string>
#include <vector>

namespace lmv::platform {

// The value of `key` in `section`, or `def` when the file, section or key is missing.
// A value is cut to its first 2047 characters, as the reading buffer holds no more.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file);

// The keys of `section` in file order (empty when the file or section is missing).
std::vector<std::string> GetPrivateProfileKeys(const std::string& section, const std::string& file);

// Writes key=value into the section; returns false when the file cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);

}  // namespace lmv::platform
