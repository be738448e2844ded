#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/HNURLConnectionOperation.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"

class HNHTTPRequestOperation;
class HNHTTPRequestSerializer;
class HNHTTPResponseSerializer;
class UIWebView;

// Web views that load their content through an HTTP request operation instead of their
// own loading: the request goes through a request serializer (default header fields) and
// the reply through a response serializer (status and content type), with progress,
// success and failure blocks. The page is then shown with the web view's loadData, its
// base URL the reply's URL. A new load cancels the previous one; the delegate hears
// webViewDidStartLoad when the load starts and webViewDidFinishLoad after the content
// was handed over (a failure tells only the failure block).
//
// Thread: main thread only; the blocks run on the main queue. The web view is held
// weakly by its load.

using HNWebViewProgressBlock = HNURLConnectionOperation::DownloadProgressBlock;
// The bytes to show, from the reply and its body.
using HNWebViewDataSuccessBlock =
    std::function<Data(const std::shared_ptr<const NSHTTPURLResponse>& response, const Data& data)>;
// The text to show, from the reply and its body decoded (none when it does not decode).
using HNWebViewTextSuccessBlock = std::function<std::optional<std::string>(
    const std::shared_ptr<const NSHTTPURLResponse>& response,
    const std::optional<std::string>& HTML)>;
using HNWebViewFailureBlock = std::function<void(const NSError& error)>;

// The web view's own serializers, else ones shared by all web views.
std::shared_ptr<HNHTTPRequestSerializer> requestSerializer(const UIWebView& webView);
void setRequestSerializer(const UIWebView& webView,
                          std::shared_ptr<HNHTTPRequestSerializer> serializer);
std::shared_ptr<HNHTTPResponseSerializer> responseSerializer(const UIWebView& webView);
void setResponseSerializer(const UIWebView& webView,
                           std::shared_ptr<HNHTTPResponseSerializer> serializer);

// Loads text: the body is decoded in the charset the reply names when it is a known IANA
// name, else UTF-8; success may replace the text; the result is encoded back in the same
// encoding and shown.
void loadRequest(const std::shared_ptr<UIWebView>& webView, const NSURLRequest& request,
                 HNWebViewProgressBlock progress, HNWebViewTextSuccessBlock success,
                 HNWebViewFailureBlock failure);
// Loads bytes, shown with MIMEType and textEncodingName when given, else the reply's.
void loadRequest(const std::shared_ptr<UIWebView>& webView, const NSURLRequest& request,
                 const std::optional<std::string>& MIMEType,
                 const std::optional<std::string>& textEncodingName,
                 HNWebViewProgressBlock progress, HNWebViewDataSuccessBlock success,
                 HNWebViewFailureBlock failure);

// The web view's current (or last) load, or nullptr.
std::shared_ptr<HNHTTPRequestOperation> hn_HTTPRequestOperation(const UIWebView& webView);
void hn_setHTTPRequestOperation(const UIWebView& webView,
                                std::shared_ptr<HNHTTPRequestOperation> operation);
