#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/urlloading/NSURLResponse.h"

// Where a reply may be cached (the platform's values).
enum NSURLCacheStoragePolicy : uint64_t {
    NSURLCacheStorageAllowed = 0,
    NSURLCacheStorageAllowedInMemoryOnly = 1,
    NSURLCacheStorageNotAllowed = 2,
};

// A reply as a URL cache would keep it: the response, its body, what the caller
// attached, and where it may be stored. The loader keeps no reply cache, so nothing
// here stores one; the value travels to delegates and callbacks that decide what a
// cache would keep. Immutable; shared as shared_ptr<const NSCachedURLResponse>.
class NSCachedURLResponse {
public:
    NSCachedURLResponse(std::shared_ptr<const NSURLResponse> response, Data data)
        : response_(std::move(response)), data_(std::move(data)) {}
    NSCachedURLResponse(std::shared_ptr<const NSURLResponse> response, Data data, Value userInfo,
                        NSURLCacheStoragePolicy storagePolicy)
        : response_(std::move(response)),
          data_(std::move(data)),
          userInfo_(std::move(userInfo)),
          storagePolicy_(storagePolicy) {}

    const std::shared_ptr<const NSURLResponse>& response() const { return response_; }
    const Data& data() const { return data_; }
    const Value& userInfo() const { return userInfo_; }
    NSURLCacheStoragePolicy storagePolicy() const { return storagePolicy_; }

private:
    std::shared_ptr<const NSURLResponse> response_;
    Data data_;
    Value userInfo_;
    NSURLCacheStoragePolicy storagePolicy_ = NSURLCacheStorageAllowed;
};
