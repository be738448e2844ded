#pragma once

#include <memory>
#include <optional>

#include "net/HNURLResponseSerialization.h"

// The server client's JSON serializer: decodes as HNJSONResponseSerializer does, and then
// refuses the reply of a write (ServerAPI's table, by the last component of the reply's URL)
// that does not confirm the change (ServerAPI::replyConfirms), with
// QVHttpJsonOperationManager::kWriteNotConfirmedError. A reply refused already (a status-400
// reply with the server's message) keeps its own error. Without an error out-parameter a
// refused reply gives none. Copyable with all its settings; archived as the JSON serializer.
class ServerResponseSerializer : public HNJSONResponseSerializer {
public:
    static std::shared_ptr<ServerResponseSerializer> serializer() {
        return std::make_shared<ServerResponseSerializer>();
    }

    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;
    std::shared_ptr<HNHTTPResponseSerializer> copy() const override;
};
