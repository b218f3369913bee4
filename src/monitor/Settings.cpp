// The settings file: the report's mail settings and the converter's options, read afresh on
// every call.
#include "monitor/Settings.h"

#include "monitor/TFrmPrincipal.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace lmv {
namespace {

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
