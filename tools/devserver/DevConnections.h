#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}  // namespace httplib

// The library's HTTP server with each connection served by our own code, so that it keeps
// two rules the library has no setting for:
//   - a client address holds at most maxPerAddress connections at a time; one more is
//     answered at once with status 503 and refusalBody (over HTTPS: closed) and ended;
//   - a request's head, from its first byte to the empty line that ends it, must be whole
//     within requestHeadTimeout, however steadily it trickles in; so must a TLS handshake.
// The rest is as the library serves a connection: its keep-alive, read and write time-outs
// and its largest number of requests on one connection (set on the server as usual), and
// its own request parser and routing.
//
// Time: the sockets' real time, as the library's own time-outs.
// Thread: a connection is served on the worker the server's task queue gives it.
class DevConnections {
public:
    struct Rules {
        size_t maxPerAddress = 0;
        std::chrono::milliseconds requestHeadTimeout{0};
        std::string refusalBody;  // JSON
    };

    // A server for plain HTTP, or for HTTPS when both PEM files are given; over HTTPS check
    // is_valid() (false when the certificate or key cannot be loaded).
    static std::unique_ptr<httplib::Server> makeServer(Rules rules,
                                                       const std::string& certificateFile,
                                                       const std::string& privateKeyFile);
};
