#include "platform/urlloading/NSURLRequest.h"

#include "platform/urlloading/NSInputStream.h"

NSURLRequest::NSURLRequest(std::optional<NSURL> url, NSURLRequestCachePolicy cachePolicy,
                           NSTimeInterval timeoutInterval)
    : url_(std::move(url)), timeoutInterval_(timeoutInterval), cachePolicy_(cachePolicy) {}

std::string NSURLRequest::description() const {
    // Scheme, host, port and path only: user info and queries may carry secrets.
    std::string where = "(null)";
    if (url_) {
        where = url_->scheme() + "://" + url_->host();
        if (url_->port()) where += ":" + std::to_string(*url_->port());
        where += url_->percentEncodedPath();
    }
    return "<NSURLRequest " + method_ + " " + where + ">";
}

void NSMutableURLRequest::setHTTPBody(std::optional<Data> body) {
    body_ = body ? std::make_shared<const Data>(std::move(*body)) : nullptr;
    if (body_) bodyStream_.reset();
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<NSInputStream> stream) {
    bodyStream_ = std::move(stream);
    if (bodyStream_) body_.reset();
}
