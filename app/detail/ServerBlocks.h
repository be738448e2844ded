#pragma once

#include "app/ServerAPI.h"
#include "net/HNHTTPRequestOperation.h"

// Turns the JSON client's blocks into ServerAPI's: a reply that is a JSON object succeeds with
// that object, anything else fails.
class ServerBlocks {
public:
    // How the reply arrives: decoded by the client's JSON serializer, or as raw bytes that are
    // decoded here.
    enum class Reply { Decoded, RawJSON };

    // Decoded: a dictionary succeeds, and so does no object at all (an empty body), as an
    // empty dictionary. RawJSON: the bytes must decode to a dictionary. Anything else fails with
    // ServerAPI::kReplyNotAnObjectError.
    static HNHTTPRequestOperation::SuccessBlock success(Reply reply,
                                                        ServerAPI::SuccessBlock success,
                                                        ServerAPI::FailureBlock failure);
    static HNHTTPRequestOperation::FailureBlock failure(ServerAPI::FailureBlock failure);
};
