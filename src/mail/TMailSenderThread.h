// Background sending: a thread that sends a copy of a mail component and frees itself when
// done. All background sends of the process run one after another under one lock, and their
// events run on the main thread through the synchroniser the front end installs.
//
// Failures: StartMailThread throws EMailError("MailToClone not specified") without a
// component. A failing background send raises nothing: its OnMailException handler is told
// and the send ends silently.
#pragma once

#include <functional>
#include <memory>

#include "mail/MailTypes.h"

namespace lmv::mail {

class TMailSenderThread {
public:
    // Runs `call` on the main thread and returns when it has run there.
    using Synchronizer = std::function<void(const std::function<void()>& call)>;

    // Copies `MailToClone` (Assign) and starts sending the copy; returns at once.
    static void StartMailThread(TMailSender* MailToClone);
    // Installs how events reach the main thread; without one (tools, tests) they run on
    // the sending thread, one at a time.
    static void SetSynchronizer(Synchronizer synchronizer);
    // Blocks until every background send started so far has ended.
    static void WaitForIdle();

    ~TMailSenderThread();
    TMailSenderThread(const TMailSenderThread&) = delete;
    TMailSenderThread& operator=(const TMailSenderThread&) = delete;

private:
    explicit TMailSenderThread(std::unique_ptr<TMailSender> clone);
    void Execute();
    static void Synchronize(const std::function<void()>& call);

    std::unique_ptr<TMailSender> FClone;
    TOnMailProcess FOnMailProcess;
    TOnMailException FOnMailException;
    TNotifyEvent FOnBeforeMailProcess;
    TNotifyEvent FOnAfterMailProcess;
};

}  // namespace lmv::mail
