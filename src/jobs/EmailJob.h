// The option file of an e-mail job (*.smt): reading its lines and filling the mail component
// from them. Shared by the e-mail stage and the administrators' mail tool, so that both read
// an option file the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/TMailSender.h"
#include "monitor/TextBuffer.h"

namespace lmv {

// The values of one option file; every job starts from these (empty texts, port 0).
struct EmailJob {
    std::string host;
    std::int32_t port = 0;
    std::string senha;
    std::string usuario;
    std::string remetente;
    std::vector<std::string> destinatarios;
    std::string assunto;
    bool temCorpo = false;
    std::vector<std::string> anexos;  // every "-a" file (folder + value), attached or not
};

// Applies the option lines in order: "-i" loads the body file (folder, "\", value) into
// `corpo`; "-a" attaches the file (folder + value) to `mail` when it exists now.
// Throws platform::FileError when the body file cannot be read.
EmailJob LerOpcoesEmail(const std::vector<std::string>& linhas, const std::string& pasta,
                        TextBuffer& corpo, mail::TMailSender& mail);

// Fills server, account, sender, recipients, subject and plain-text body (empty without
// "-i"), with the monitor's transport security rule. Reports nothing.
void PreencherEmail(const EmailJob& job, const TextBuffer& corpo, mail::TMailSender& mail);

}  // namespace lmv
