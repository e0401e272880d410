// How a native hands work to a host thread and waits for it. Each waited request has a
// completion of its own, so nothing but its own answer ends its wait.
//
// - A request without a record (canvas messages, fullscreen) takes a Ticket: its number
//   travels as the message's wParam, and the host's handler calls completeTicket with it.
// - A request with a record (browser, node and field natives) is a Request: the record
//   goes into the MessageList, its id travels as lParam and the op as wParam; the handler
//   finds it with takeRecord and ends it with finish (host_handlers.h).
#pragma once

#include <windows.h>

#include <jni.h>

#include <memory>

#include "bridge_tables.h"
#include "host_thread.h"

namespace sceneport {

class Ticket {
public:
    Ticket();
    ~Ticket();  // forgotten: a late completion finds nothing
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    WPARAM number() const { return number_; }
    // Until the host completes it (true) or ends first (false).
    bool wait(const GUIThread& thread, int pollMs) { return waitForHost(*done_, thread, pollMs); }
    // The result the host completed it with.
    int value() const { return done_->value(); }

private:
    WPARAM number_;
    std::shared_ptr<Completion> done_;
};

// Host side: completes the ticket a message carried, with a result; 0 or a forgotten
// number does nothing.
void completeTicket(WPARAM number, int value = 0);

// The start of every External Authoring Interface native: the native-call lock for the
// native's whole run, this object's browser id and its host thread (null when none).
class NativeCall {
public:
    NativeCall(JNIEnv* env, jobject self);
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

    int browserId() const { return browserId_; }
    const GuiThreadPtr& thread() const { return thread_; }
    explicit operator bool() const { return static_cast<bool>(thread_); }

private:
    PollingLockScope lock_;
    int browserId_;
    GuiThreadPtr thread_;
};

class Request {
public:
    // A waited request's record gets a completion the host finishes.
    explicit Request(bool waited);
    // A waited request, or one never accepted, leaves its record disposable (the host
    // disposes of the posted ones it served); a waited one compacts the list.
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    MessageRecord& record() { return *record_; }
    // Adds the record to the list and posts m with (op, message id): the first try and up
    // to `retries` more (-1: until accepted or the host has ended), `pauseMs` apart.
    bool post(const GUIThread& thread, Msg m, int op, int pauseMs, int retries);
    // After an accepted post of a waited request: until finished (true) or the host ended.
    bool wait(const GUIThread& thread, int pollMs);
    bool accepted() const { return accepted_; }

private:
    std::shared_ptr<MessageRecord> record_;
    bool waited_;
    bool accepted_ = false;
};

}  // namespace sceneport
