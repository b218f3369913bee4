// Private-profile files on Windows: the system's own GetPrivateProfileStringW and
// WritePrivateProfileStringW, which read and write the file afresh on every call.
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winapi.h"

namespace lmv::platform {
namespace {

// The reading buffer: a value is cut to its first 2047 characters.
constexpr DWORD kValueBuffer = 2048;

// A name without a folder would be looked for in the Windows folder: always give a full path.
std::wstring FilePath(const std::string& file) {
    return win::Wide(ExpandFileName(file));
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file) {
    std::wstring value(kValueBuffer, L'\0');
    const DWORD n = GetPrivateProfileStringW(win::Wide(section).c_str(), win::Wide(key).c_str(),
                                             win::Wide(def).c_str(), value.data(), kValueBuffer,
                                             FilePath(file).c_str());
    value.resize(n);
    return win::Utf8(value);
}

std::vector<std::string> GetPrivateProfileKeys(const std::string& section,
                                               const std::string& file) {
    const std::wstring wideSection = win::Wide(section), path = FilePath(file);
    std::wstring names(4096, L'\0');
    DWORD n = 0;
    for (;;) {
        // With no key the call gives the section's key names, each ended by a NUL; a full
        // buffer is reported as its size less two.
        n = GetPrivateProfileStringW(wideSection.c_str(), nullptr, L"", names.data(),
                                     DWORD(names.size()), path.c_str());
        if (n + 2 < names.size()) break;
        names.resize(names.size() * 2);
    }
    std::vector<std::string> keys;
    for (std::size_t start = 0; start < n;) {
        const std::size_t end = names.find(L'\0', start);
        const std::size_t stop = end == std::wstring::npos || end > n ? n : end;
        if (stop > start)
            keys.push_back(win::Utf8(std::wstring_view(names).substr(start, stop - start)));
        start = stop + 1;
    }
    return keys;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
    return WritePrivateProfileStringW(win::Wide(section).c_str(), win::Wide(key).c_str(),
                                      win::Wide(value).c_str(), FilePath(file).c_str()) != 0;
}

}  // namespace lmv::platform
