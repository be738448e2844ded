/*
 * Fetches a page through an HTTP operation and hands the resulting bytes to the web view.
 * Serializers and the current operation are kept per view in a table. The bytes loader does the
 * main work: it cancels the old operation, serializes the request, stores and sets up the new
 * operation, then starts it. The text loader only wraps its success block in a decode, replace and
 * encode step and passes it on.
 */
#include "net/HNHTTPRequestOperation.h"
#include "net/HNURLRequestSerialization.h"
#include "net/HNURLResponseSerialization.h"
#include "net/UIWebView+HNNetworking.h"
#include "net/detail/HNViewSlots.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/uikit/UIWebView.h"

namespace {

// The stored operation is what lets the next load find and cancel this one; a null serializer
// means the shared one is used.
struct WebViewSlots {
    std::shared_ptr<HNHTTPRequestOperation> operation;
    std::shared_ptr<HNHTTPRequestSerializer> requestSerializer;
    std::shared_ptr<HNHTTPResponseSerializer> responseSerializer;
};

hn::detail::ViewSlots<WebViewSlots>& webViewSlots() {
    static auto* table = new hn::detail::ViewSlots<WebViewSlots>();
    return *table;
}

// The encoding a reply's charset names, when it is a known IANA name; else UTF-8.
NSStringEncoding textEncodingOf(const NSURLResponse& response) {
    if (const auto& name = response.textEncodingName()) {
        const CFStringEncoding named = CFString::convertIANACharSetNameToEncoding(*name);
        // An unknown name gives the invalid id, which has to be caught before the conversion. It
        // then ends in UTF-8, as does a reply that names no charset.
        if (named != kCFStringEncodingInvalidId)
            return CFString::convertEncodingToNSStringEncoding(named);
    }
    return NSUTF8StringEncoding;
}

}  // namespace

std::shared_ptr<HNHTTPRequestSerializer> requestSerializer(const UIWebView& webView) {
    // Made once and never destroyed. Web views without their own serializer get this same object,
    // so changing its settings affects all of them.
    static auto* shared =
        new std::shared_ptr<HNHTTPRequestSerializer>(HNHTTPRequestSerializer::serializer());
    auto own = webViewSlots().get(webView).requestSerializer;
    return own ? own : *shared;
}

void setRequestSerializer(const UIWebView& webView,
                          std::shared_ptr<HNHTTPRequestSerializer> serializer) {
    webViewSlots().update(webView,
                          [&](WebViewSlots& s) { s.requestSerializer = std::move(serializer); });
}

std::shared_ptr<HNHTTPResponseSerializer> responseSerializer(const UIWebView& webView) {
    static auto* shared =
        new std::shared_ptr<HNHTTPResponseSerializer>(HNHTTPResponseSerializer::serializer());
    auto own = webViewSlots().get(webView).responseSerializer;
    return own ? own : *shared;
}

void setResponseSerializer(const UIWebView& webView,
                           std::shared_ptr<HNHTTPResponseSerializer> serializer) {
    webViewSlots().update(webView,
                          [&](WebViewSlots& s) { s.responseSerializer = std::move(serializer); });
}

std::shared_ptr<HNHTTPRequestOperation> hn_HTTPRequestOperation(const UIWebView& webView) {
    return webViewSlots().get(webView).operation;
}

void hn_setHTTPRequestOperation(const UIWebView& webView,
                                std::shared_ptr<HNHTTPRequestOperation> operation) {
    webViewSlots().update(webView, [&](WebViewSlots& s) { s.operation = std::move(operation); });
}

void loadRequest(const std::shared_ptr<UIWebView>& webView, const NSURLRequest& request,
                 const std::optional<std::string>& MIMEType,
                 const std::optional<std::string>& textEncodingName,
                 HNWebViewProgressBlock progress, HNWebViewDataSuccessBlock success,
                 HNWebViewFailureBlock failure) {
    if (!webView) return;
    if (auto current = hn_HTTPRequestOperation(*webView)) current->cancel();

    // Only the default header fields are added (no parameters), which cannot fail.
    NSURLRequest serialized = request;
    // An empty Value stands for no parameters. Should serializing yield nothing, the request goes
    // out as it was given.
    if (auto made = requestSerializer(*webView)->requestBySerializingRequest(request, Value()))
        serialized = *made;
    auto operation = HNHTTPRequestOperation::initWithRequest(serialized);
    hn_setHTTPRequestOperation(*webView, operation);
    operation->setResponseSerializer(responseSerializer(*webView));
    operation->setDownloadProgressBlock(std::move(progress));

    // The view's slot holds the operation, which holds the completion block, so a strong reference
    // there would let a load keep its view alive.
    std::weak_ptr<UIWebView> weak = webView;
    operation->setCompletionBlockWithSuccess(
        [weak, MIMEType, textEncodingName, success](
            const std::shared_ptr<HNHTTPRequestOperation>& op, const HNResponseObject&) {
            auto view = weak.lock();
            if (!view) return;
            // The operation comes in as an argument, as capturing it in its own completion block
            // would make it keep itself alive. The object made by the response serializer is
            // ignored; the raw body is what gets shown.
            auto response = op->HTTPResponse();
            const Data body = op->responseData().value_or(Data());
            const Data shown = success ? success(response, body) : body;
            // Explicit values win over the reply's: with MIMEType "text/plain" and a reply saying
            // "text/html", the view gets "text/plain". With neither a MIMEType nor a response it
            // gets an empty string.
            view->loadData(shown, MIMEType ? *MIMEType : (response ? response->MIMEType() : ""),
                           textEncodingName
                               ? *textEncodingName
                               : (response ? response->textEncodingName().value_or("") : ""),
                           response ? std::optional<NSURL>(response->URL()) : std::nullopt);
            if (auto* delegate = view->delegate()) delegate->webViewDidFinishLoad(*view);
        },
        [failure](const std::shared_ptr<HNHTTPRequestOperation>&, const NSError& error) {
            if (failure) failure(error);
        });
    operation->start();
    if (auto* delegate = webView->delegate()) delegate->webViewDidStartLoad(*webView);
}

void loadRequest(const std::shared_ptr<UIWebView>& webView, const NSURLRequest& request,
                 HNWebViewProgressBlock progress, HNWebViewTextSuccessBlock success,
                 HNWebViewFailureBlock failure) {
    loadRequest(
        webView, request, std::nullopt, std::nullopt, std::move(progress),
        [success](const std::shared_ptr<const NSHTTPURLResponse>& response, const Data& data) {
            // Chosen once and used both ways, so that the bytes shown stay in the encoding they
            // were decoded from.
            const NSStringEncoding encoding =
                response ? textEncodingOf(*response) : NSUTF8StringEncoding;
            // A body that does not decode still reaches success as none, and the block may supply
            // a replacement. If the text stays none, empty data is loaded instead of the raw
            // bytes.
            std::optional<std::string> text = NSString::initWithData(data, encoding);
            if (success) text = success(response, text);
            if (!text) return Data();
            return NSString::dataUsingEncoding(*text, encoding).value_or(Data());
        },
        std::move(failure));
}
