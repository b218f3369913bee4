// The option file of an e-mail job (*.smt): reading its lines and filling the mail component
// from them. Shared by the e-mail stage and the administrators' mail tool, so that both read
// an option file the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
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
    // Every "-a" file inside the application folder, attached or not (missing ones too), as
    // real paths: the files a successful send deletes.
    std::vector<std::string> anexos;
};

// A job the monitor refuses to carry out as written (a path outside the application folder,
// something that is not a file, a file over its size limit, a port out of range).
class EmailJobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds of what one job may make the monitor read.
inline constexpr std::int64_t kMaxBodyFileBytes = 16 * 1024 * 1024;
inline constexpr std::int64_t kMaxAttachmentBytes = 64 * 1024 * 1024;

// Applies the option lines in order: "-i" loads the body file (folder, "\", value) into
// `corpo`; "-a" attaches the file (folder + value) to `mail` when it exists now. Both must
// stay inside `pasta` and name a regular file of at most their size limit.
// Throws platform::FileError when the body file cannot be read, EmailJobError for a refused
// path or size.
EmailJob LerOpcoesEmail(const std::vector<std::string>& linhas, const std::string& pasta,
                        TextBuffer& corpo, mail::TMailSender& mail);

// The "-a" files of the option lines that lie inside `pasta`, as real paths (what a
// successful send deletes). Refused paths are left out.
std::vector<std::string> AnexosDoJob(const std::vector<std::string>& linhas,
                                     const std::string& pasta);

// Fills server, account, sender, recipients, subject and plain-text body (empty without
// "-i"), with the monitor's transport security rule. Throws EmailJobError for a port outside
// 1 to 65535.
void PreencherEmail(const EmailJob& job, const TextBuffer& corpo, mail::TMailSender& mail);

// The settings file's one switch for credentials over a connection without TLS:
// [Seguranca] PermitirSenhaSemTLS=1 in lumetraMonitorVelos.ini of `pasta`. Off when absent.
bool PermitirSenhaSemTLS(const std::string& pasta);

// Called right after a delivery was recorded, before the job is filed. Tests end the process
// there to play a crash; empty in the program.
void SetAfterDeliveryRecorded(std::function<void()> hook);

}  // namespace lmv
