// The background sending thread of the mail component.
#include "mail/TMailSenderThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "mail/TMailSender.h"

namespace lmv::mail {

namespace {

// The lock every background send holds for its whole run.
std::mutex& MailLock() {
    static std::mutex lock;
    return lock;
}

struct Running {
    std::mutex lock;
    std::condition_variable idle;
    int count = 0;
    TMailSenderThread::Synchronizer synchronizer;
    std::mutex eventLock;  // events without a synchroniser run one at a time
};

Running& State() {
    static Running state;
    return state;
}

}  // namespace

void TMailSenderThread::SetSynchronizer(Synchronizer synchronizer) {
    std::lock_guard guard(State().lock);
    State().synchronizer = std::move(synchronizer);
}

void TMailSenderThread::Synchronize(const std::function<void()>& call) {
    Synchronizer synchronizer;
    {
        std::lock_guard guard(State().lock);
        synchronizer = State().synchronizer;
    }
    if (synchronizer) {
        synchronizer(call);
    } else {
        std::lock_guard guard(State().eventLock);
        call();
    }
}

void TMailSenderThread::WaitForIdle() {
    std::unique_lock guard(State().lock);
    State().idle.wait(guard, [] { return State().count == 0; });
}

void TMailSenderThread::StartMailThread(TMailSender* MailToClone) {
    if (!MailToClone) throw EMailError("MailToClone not specified");
    auto clone = std::make_unique<TMailSender>();
    clone->Assign(MailToClone);
    auto* thread = new TMailSenderThread(std::move(clone));
    {
        std::lock_guard guard(State().lock);
        ++State().count;
    }
    std::thread([thread] {
        thread->Execute();
        delete thread;
        std::lock_guard guard(State().lock);
        if (--State().count == 0) State().idle.notify_all();
    }).detach();
}

TMailSenderThread::TMailSenderThread(std::unique_ptr<TMailSender> clone)
    : FClone(std::move(clone)) {
    FOnMailProcess = FClone->OnMailProcess;
    FOnMailException = FClone->OnMailException;
    FOnBeforeMailProcess = FClone->OnBeforeMailProcess;
    FOnAfterMailProcess = FClone->OnAfterMailProcess;
}

TMailSenderThread::~TMailSenderThread() = default;

void TMailSenderThread::Execute() {
    std::lock_guard guard(MailLock());
    TMailSender& mail = *FClone;
    mail.OnMailProcess = [this](TMailSender& m, TMailStatus status) {
        if (FOnMailProcess) Synchronize([&] { FOnMailProcess(m, status); });
    };
    mail.OnBeforeMailProcess = [this](TMailSender& m) {
        if (FOnBeforeMailProcess) Synchronize([&] { FOnBeforeMailProcess(m); });
    };
    mail.OnAfterMailProcess = [this](TMailSender& m) {
        if (FOnAfterMailProcess) Synchronize([&] { FOnAfterMailProcess(m); });
    };
    mail.OnMailException = [this](TMailSender& m, const std::exception& e, bool& throwIt) {
        bool handlerThrowIt = false;
        if (FOnMailException) Synchronize([&] { FOnMailException(m, e, handlerThrowIt); });
        // A background send has nobody to raise to: it ends silently once told.
        throwIt = false;
    };
    mail.UseThread = false;
    try {
        mail.ComposeAndSend();
    } catch (const std::exception&) {
        // The silent end (ESilentAbort) after the handler was told, or a composing failure
        // (an attachment gone): nobody waits for a background send, so it ends here.
    }
    FClone.reset();
}

}  // namespace lmv::mail
