// The mail tool: one option file, one send, nothing moved or deleted.
#include "MailTool.h"

#include <exception>

#include "jobs/EmailJob.h"
#include "mail/TMailSender.h"
#include "monitor/TextBuffer.h"
#include "platform/paths.h"

namespace lmv::mailtool {

namespace {

constexpr const char* kUsageText =
    "usage: lumetraMail [--dry-run] [--verbose] [--folder DIR] OPTIONFILE\n"
    "  Sends the e-mail an option file (*.smt) describes, once, as the monitor would.\n"
    "  --dry-run     print the composed message instead of sending it\n"
    "  --verbose     print the SMTP dialogue (secrets masked)\n"
    "  --folder DIR  folder the body and attachment paths are relative to (default: .)\n";

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool dryRun = false, verbose = false;
    std::string folder = ".", optionFile;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--dry-run") {
            dryRun = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--folder" && k + 1 < args.size()) {
            folder = args[++k];
        } else if (a == "--help" || a == "-h") {
            out << kUsageText;
            return kOk;
        } else if (a.starts_with("--") || !optionFile.empty()) {
            err << "lumetraMail: unexpected argument '" << a << "'\n" << kUsageText;
            return kUsage;
        } else {
            optionFile = a;
        }
    }
    if (optionFile.empty()) {
        err << kUsageText;
        return kUsage;
    }
    folder = platform::ExpandFileName(folder);
    if (!folder.ends_with("/")) folder += "/";

    mail::TMailSender mail;
    if (verbose)
        // The client masks the AUTH exchange itself; no password reaches this stream.
        mail.SMTP().OnDialogue = [&err](bool fromServer, const std::string& line) {
            err << (fromServer ? "S: " : "C: ") << line << "\n";
        };
    try {
        TextBuffer opcoes, corpo;
        opcoes.LoadFromFile(optionFile);
        mail.Clear();
        const EmailJob job = LerOpcoesEmail(opcoes.Lines(), folder, corpo, mail);
        PreencherEmail(job, corpo, mail);
        // The same switch as the monitor's, from the settings file in the job's folder.
        mail.SetAllowPlainAuth(PermitirSenhaSemTLS(folder.ends_with('/') ? folder : folder + "/"));
        if (dryRun) {
            mail.Compose();
            out << mail.ComposedMessage();
            return kOk;
        }
        mail.Send(false);
    } catch (const mail::EMailError& e) {
        err << e.what() << "\n";
        if (!mail.GetLastSmtpReply().empty()) err << mail.GetLastSmtpReply() << "\n";
        return kFailed;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return kFailed;
    }
    out << "Email enviado com sucesso\n";
    return kOk;
}

}  // namespace lmv::mailtool
