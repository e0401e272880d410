// Host side of the vrml.external.Node, EventIn and EventOut natives: ID_NODE_MESSAGE,
// ID_EVENTIN_MESSAGE and ID_EVENTOUT_MESSAGE by op, on the browser's host thread. Until
// they are served, every request is answered as failed so no native waits in vain.
#include "host_handlers.h"

namespace sceneport {

void onNodeRequest(HostContext&, WPARAM, LPARAM messageId) {
    if (auto record = takeRecord(messageId)) failRequest(*record);
}

void onEventInRequest(HostContext&, WPARAM, LPARAM messageId) {
    if (auto record = takeRecord(messageId)) failRequest(*record);
}

void onEventOutRequest(HostContext&, WPARAM, LPARAM messageId) {
    if (auto record = takeRecord(messageId)) failRequest(*record);
}

}  // namespace sceneport
