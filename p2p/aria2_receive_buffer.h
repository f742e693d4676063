#pragma once
// The kernel receive buffer aria2 asks for on the connections it opens from now on.
//
// aria2 reads its "socket-recv-buffer-size" option only when a session is made, into a setting of its
// socket layer that every later connection uses; changing the option afterwards changes nothing. The
// engine wants a large buffer without a speed limit and the kernel's own sizing under one
// (ReceiveBufferFor, p2p/delivery_pacer.h), as the limit changes, so it sets that setting itself. It is
// an internal of libaria2, found by name in the loaded library: when a libaria2 does not have it, the
// call does nothing and says so, and the kernel sizes every buffer as it would without this.
namespace morvalin::p2p {

// Sets the buffer for connections aria2 opens after the call: `bytes`, or the kernel's choice with 0.
// Call it on the engine thread, after the session is made (which sets it from the session options).
// False when this libaria2 has no such setting.
bool SetAria2ReceiveBuffer(int bytes);

}  // namespace morvalin::p2p
