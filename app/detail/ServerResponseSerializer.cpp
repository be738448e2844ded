/*
 * Adds a check to JSON decoding: a decoded reply must also confirm the write its URL names.
 * Refusals from either stage meet in one local error, which is handed out at the end.
 */
#include "app/detail/ServerResponseSerializer.h"

#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"

HNResponseObject ServerResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // Kept apart from *error, so a refusal is noticed even when the caller passes no error
    // pointer.
    std::optional<NSError> refusal;
    HNResponseObject object =
        HNJSONResponseSerializer::responseObjectForResponse(response, data, &refusal);
    if (!refusal && response) {
        const ServerAPI::Endpoint* endpoint =
            ServerAPI::endpoint(response->URL().lastPathComponent());
        // A URL whose last component is not in the table passes unchecked.
        if (endpoint && !ServerAPI::replyConfirms(*endpoint, object.value()))
            refusal = NSError::withDescription(QVHttpJsonOperationManager::kErrorDomain,
                                               QVHttpJsonOperationManager::kWriteNotConfirmedError,
                                               "The reply does not confirm the change.");
    }
    if (!refusal) return object;
    // The empty object is then the caller's only sign of refusal.
    if (!error) return HNResponseObject();
    *error = HNErrorChainedToUnderlyingError(std::move(refusal), *error);
    return object;
}

std::shared_ptr<HNHTTPResponseSerializer> ServerResponseSerializer::copy() const {
    auto other = serializer();
    copySettingsTo(*other);
    other->setReadingOptions(readingOptions());
    other->setRemovesKeysWithNullValues(removesKeysWithNullValues());
    return other;
}
