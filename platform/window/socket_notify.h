#pragma once
// Socket notifications: WSAAsyncSelect's message to a window when a socket
// has data to read, through an FLTK descriptor watch.

namespace win {

// Registers the window layer as the socket layer's notification handler.
void InstallSocketNotification();
// For the idle wait: the sockets a notification is asked for, as the round's descriptors.
void WantNotifiedSockets();

}  // namespace win
