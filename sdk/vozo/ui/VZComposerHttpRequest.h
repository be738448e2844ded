#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sdk/vozo/VZHttpRequest.h"

// The share composer's picture upload: a VZHttpRequest that is not signed, puts no
// parameter into its URL, always sends a multipart body ("Content-Type"
// "multipart/form-data; boundary=…"; text values alone are each followed by the
// boundary line, with no closing line) and says the library's user agent under both
// "User-Agent" and "X-User-Agent". Everything else (connection, time-out, delegate) is
// the base's. Main thread.
class VZComposerHttpRequest : public VZHttpRequest {
public:
    // Starts the request with the parameters as they are (no signature added).
    static std::shared_ptr<VZComposerHttpRequest> requestWithURL(
        std::string url, std::string httpMethod, const VZHttpParams& params,
        std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag);
    // The URL unchanged, whatever the method.
    static std::string serializeURL(std::string_view url, const VZHttpParams& params,
                                    std::string_view httpMethod);

protected:
    std::string classSerializeURL(std::string_view url, const VZHttpParams& params,
                                  std::string_view httpMethod) const override {
        return serializeURL(url, params, httpMethod);
    }
    Data postBodyHasRawData(bool* hasRawData) const override;
    void setHttpHeaderForRequest(NSMutableURLRequest& request) override;
};
