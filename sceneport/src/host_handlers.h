// The host-side handlers of each group of natives, reached from the host thread's one
// dispatch table (host_thread.cpp): message wParam and lParam as posted.
//
// A request that carries a record (browser, node and field messages: wParam = op, lParam =
// the record's message id) is found with takeRecord; a handler ends a waited one with
// finish (the native wakes) and lets the list drop a served one with dispose. Every path
// of a waited op must reach finish, or its native waits until the host ends.
#pragma once

#include <windows.h>

#include <memory>

#include "bridge_tables.h"
#include "host_context.h"

namespace sceneport {

using HostHandler = void (*)(HostContext&, WPARAM, LPARAM);

// browser_handlers.cpp
void onBrowserRequest(HostContext&, WPARAM op, LPARAM messageId);
void onBrowserSetBoolean(HostContext&, WPARAM code, LPARAM value);
void onSetFullscreen(HostContext&, WPARAM ticket, LPARAM value);

// field_handlers.cpp
void onNodeRequest(HostContext&, WPARAM op, LPARAM messageId);
void onEventInRequest(HostContext&, WPARAM op, LPARAM messageId);
void onEventOutRequest(HostContext&, WPARAM op, LPARAM messageId);

// The record of a request (under stateLock); null when the list holds none by that id.
std::shared_ptr<MessageRecord> takeRecord(LPARAM messageId);
// The result slots are written: the waiting native may read them.
void finish(MessageRecord& record);
// Served: the list may drop the record at its next compaction.
void dispose(MessageRecord& record);
// A request that could not be served: failed, disposable, and its waiter woken.
void failRequest(MessageRecord& record);

}  // namespace sceneport
