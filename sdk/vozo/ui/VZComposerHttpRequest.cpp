#include "sdk/vozo/ui/VZComposerHttpRequest.h"

#include "platform/urlloading/NSURLRequest.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

std::shared_ptr<VZComposerHttpRequest> VZComposerHttpRequest::requestWithURL(
    std::string url, std::string httpMethod, const VZHttpParams& params,
    std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag) {
    auto request = std::make_shared<VZComposerHttpRequest>();
    request->initWithURL(std::move(url), std::move(httpMethod), params, std::move(delegate),
                         std::move(tag));
    return request;
}

std::string VZComposerHttpRequest::serializeURL(std::string_view url, const VZHttpParams&,
                                                std::string_view) {
    return std::string(url);
}

// The base's body (text parts, then file parts and the closing line when there are files),
// always announced as multipart. A body of text parts alone ends with a plain delimiter
// there, which a multipart reader takes for a part cut short: it ends with the closing
// delimiter here instead.
Data VZComposerHttpRequest::postBodyHasRawData(bool* hasRawData) const {
    bool files = false;
    Data body = VZHttpRequest::postBodyHasRawData(&files);
    if (hasRawData) *hasRawData = true;
    if (files) return body;
    const std::string delimiter = std::string("--") + kBoundary + "\r\n";
    std::string text(reinterpret_cast<const char*>(body.bytes()), body.length());
    if (text.ends_with(delimiter)) {
        text.resize(text.size() - 2);
        text += "--\r\n";
    }
    return Data::fromString(text);
}

void VZComposerHttpRequest::setHttpHeaderForRequest(NSMutableURLRequest& request) {
    const std::string agent = VZSDKUserAgentString();
    request.setValue(agent, "User-Agent");
    request.setValue(agent, VZSDKBasicWebViewController::kUserAgentHeader);
}
