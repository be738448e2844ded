#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/devserver/DevServer.h"

// The options of the vesk-devserver program, read strictly: a value that is not what
// its option wants (a port that is not a whole number from 0 to 65535, a token
// without its three parts), an unknown option or a missing value is an error with
// a message, never a quiet default.
struct DevCommandLine {
    DevServer::Options options;
    int port = 8080;
    bool help = false;
    bool quiet = false;  // no line per request
    // Print the app's settings that point it at this server's stand-ins, and serve nothing.
    bool appSettings = false;

    // The scheme, host and port the app reaches the server at: the public address when
    // one is given, else the host and port.
    std::string origin() const;

    // The options of the arguments after the program's name; nullopt with the
    // message in error when they are not right.
    static std::optional<DevCommandLine> parse(const std::vector<std::string>& arguments,
                                               std::string* error);
};
