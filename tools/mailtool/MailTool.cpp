// The mail tool: one option file, one send, nothing moved or deleted.
#include "MailTool.h"

#include <exception>

#include "jobs/EmailJob.h"
#include "mail/TMailSender.h"
#include "monitor/TextBuffer.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

namespace lmv::mailtool {

namespace {

// One operand, the option file; only --folder takes a value.
const platform::CommandLineSpec kCommandLine{
    .program = "lumetraMail",
    .operands = "OPTIONFILE",
    .summary = "Sends the e-mail an option file (*.smt) describes, once, as the monitor would.",
    .options = {{"--dry-run", "", "print the composed message instead of sending it"},
                {"--verbose", "", "print the SMTP dialogue (secrets masked)"},
                {"--folder", "DIR",
                 "folder the body and attachment paths are relative to (default: .)"}},
    .maxOperands = 1};

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto cli = platform::ParseCommandLine(kCommandLine, args, out, err);
    // The parser has already answered or complained, and its status is returned as it is.
    if (cli.exitStatus) return *cli.exitStatus;
    if (cli.line.operands.empty()) {
        err << "lumetraMail: no option file given\n" << platform::UsageText(kCommandLine);
        return kUsage;
    }
    const bool dryRun = cli.line.Has("--dry-run"), verbose = cli.line.Has("--verbose");
    const std::string optionFile = cli.line.operands.front();
    // Body and attachment paths are joined onto this folder, so it is expanded and always ends in
    // "/", for example "jobs" becomes the expanded path plus "/".
    std::string folder = cli.line.Value("--folder").value_or(".");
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
        // The sender is emptied before LerOpcoesEmail fills it from the option lines, and
        // PreencherEmail then completes it. The plain-auth switch is set before Compose or Send.
        mail.Clear();
        const EmailJob job = LerOpcoesEmail(opcoes.Lines(), folder, corpo, mail);
        PreencherEmail(job, corpo, mail);
        // The same switch as the monitor's, from the settings file in the job's folder.
        mail.SetAllowPlainAuth(PermitirSenhaSemTLS(folder.ends_with('/') ? folder : folder + "/"));
        // A dry run composes the message and prints it; nothing is sent, and the result is still
        // kOk.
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
