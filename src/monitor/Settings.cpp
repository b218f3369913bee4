// The settings file lumetraMonitorVelos.ini beside the executable: the report's mail settings
// and the converter's options. Read afresh on every call.
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "monitor/SettingsErrors.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace lmv {
namespace {

constexpr const char* kSettingsFile = "lumetraMonitorVelos.ini";
constexpr const char* kMailSection = "EmailAutomatico";
constexpr const char* kPdfSection = "TXT2PDF";
constexpr const char* kPdfKey = "parametroPDF";

// The lines below an error's own text that say where in the settings file it lies.
std::string Where(const std::string& file, const std::string& section, const std::string& key) {
    return "\n\nArquivo: " + file + "\nSeção: [" + section + "]\nChave: " + key;
}

void WriteOrThrow(const std::string& section, const std::string& key, const std::string& value,
                  const std::string& file) {
    if (!platform::WritePrivateProfileString(section, key, value, file))
        throw WriteError("Unable to write to " + file + Where(file, section, key));
}

std::string Read(const char* key, const std::string& file) {
    return platform::GetPrivateProfileString(kMailSection, key, "", file);
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
    // Decimal with an optional sign and leading blanks, nothing after the digits; "$" or
    // "0x" introduce hexadecimal, as the desktop's conversion accepts.
    std::size_t k = 0;
    while (k < text.size() && text[k] == ' ') ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
    int base = 10;
    if (k < text.size() && text[k] == '$') {
        base = 16, ++k;
    } else if (k + 1 < text.size() && text[k] == '0' &&
               (text[k + 1] == 'x' || text[k + 1] == 'X')) {
        base = 16, k += 2;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; k < text.size(); ++k, ++digits) {
        char c = text[k];
        int d = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) break;
        value = value * base + d;
        if (value > std::int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (digits == 0 || k != text.size() || value > INT32_MAX || value < INT32_MIN)
        throw ConvertError("'" + text + "' is not a valid integer value");
    return std::int32_t(value);
}

void TFrmPrincipal::CarregarConfiguracaoEmail(const std::string& pasta) {
    const std::string file = pasta + kSettingsFile;
    if (!platform::FileExists(file)) return;
    if (platform::GetPrivateProfileKeys(kMailSection, file).empty()) {
        for (const char* key : {"Host", "Port", "Username", "Password", "Destinatario"})
            WriteOrThrow(kMailSection, key, "", file);
        return;
    }
    it_sHost = Read("Host", file);
    // An empty Port (the monitor itself writes it so when it adds the section) leaves the
    // report's settings incomplete: no report, but no stop either. Anything else that is not
    // a whole number is an error of the file.
    const std::string port = Read("Port", file);
    if (port.empty()) {
        it_sPort = 0;
    } else {
        try {
            it_sPort = StrToInt(port);
        } catch (const ConvertError& e) {
            throw ConvertError(e.what() + Where(file, kMailSection, "Port"));
        }
    }
    it_sUsername = Read("Username", file);
    it_sPassword = Read("Password", file);
    it_sDestinatario = Read("Destinatario", file);
}

std::string TFrmPrincipal::ObterParametroPDF(const std::string& pasta) {
    const std::string file = pasta + kSettingsFile;
    if (!platform::FileExists(file)) {
        WriteOrThrow(kPdfSection, kPdfKey, kDefaultParametroPDF, file);
        return kDefaultParametroPDF;
    }
    return platform::GetPrivateProfileString(kPdfSection, kPdfKey, "", file);
}

}  // namespace lmv
