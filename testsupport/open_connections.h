#pragma once
// How many TCP connections to a local port are open now, counted at the server's end: what a test or
// benchmark reads to see how many connections a client holds to one host at once.

namespace morvalin::test {

// Established IPv4 connections whose local port is `port` (the server's side of each connection, and
// those accepted by the kernel but not yet by the server).
int OpenConnections(int port);

}  // namespace morvalin::test
