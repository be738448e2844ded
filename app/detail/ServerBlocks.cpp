/*
 * Wraps the two ServerAPI blocks in the block types the HTTP operation calls. The success wrapper
 * first reduces either kind of reply to an optional dictionary, and that alone decides which block
 * runs. Both wrappers own the blocks moved into them and skip an empty one.
 */
#include "app/detail/ServerBlocks.h"

#include "platform/foundation/NSJSONSerialization.h"

HNHTTPRequestOperation::SuccessBlock ServerBlocks::success(Reply reply,
                                                           ServerAPI::SuccessBlock success,
                                                           ServerAPI::FailureBlock failure) {
    return [reply, success = std::move(success), failure = std::move(failure)](
               const std::shared_ptr<HNHTTPRequestOperation>& operation,
               const HNResponseObject& object) {
        // Stays unset for everything that is not a dictionary, including a RawJSON reply without
        // bytes, and so leads to the failure block.
        std::optional<Value> dictionary;
        if (reply == Reply::Decoded) {
            if (object.isNone())
                dictionary = Value::emptyDictionary();
            else if (const Value* value = object.value(); value && value->isDictionary())
                dictionary = *value;
        } else if (const Data* bytes = object.data()) {
            dictionary = NSJSONSerialization::JSONObjectWithData(
                *bytes, NSJSONSerialization::NSJSONReadingMutableLeaves);
            // Valid JSON can still be another kind: [1] decodes to an array and is dropped here.
            if (dictionary && !dictionary->isDictionary()) dictionary.reset();
        }
        if (dictionary) {
            if (success) success(*dictionary);
        } else if (failure) {
            // The HTTP operation itself succeeded, so the error is made here.
            failure({operation, NSError::withDescription(ServerAPI::kErrorDomain,
                                                         ServerAPI::kReplyNotAnObjectError,
                                                         "The reply is not a JSON object.")});
        }
    };
}

HNHTTPRequestOperation::FailureBlock ServerBlocks::failure(ServerAPI::FailureBlock failure) {
    return [failure = std::move(failure)](const std::shared_ptr<HNHTTPRequestOperation>& operation,
                                          const NSError& error) {
        if (failure) failure({operation, error});
    };
}
