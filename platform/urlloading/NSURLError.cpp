/*
 * Turns a loader's error code into an NSError in NSURLErrorDomain. The code first selects a fixed
 * English sentence, which becomes the localized description, and the failing URL is then attached
 * if the caller has one. The URL also feeds the sentence itself in one case, the untrusted
 * certificate, where the host is quoted. No state is kept between calls, so each error depends
 * only on its two arguments.
 */
#include "platform/urlloading/NSURLError.h"

namespace {

// Every named code has its own case and there is no default, so a compiler that checks enum
// switches can point out a newly added code without a text. Both cancellation codes give
// "cancelled", so tell them apart by code and not by description.
std::string descriptionFor(NSURLErrorCode code, const std::optional<NSURL>& url) {
    switch (code) {
        case NSURLErrorCancelled:
            return "cancelled";
        case NSURLErrorBadURL:
            return "bad URL";
        case NSURLErrorTimedOut:
            return "The request timed out.";
        case NSURLErrorUnsupportedURL:
            return "unsupported URL";
        case NSURLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case NSURLErrorHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case NSURLErrorResourceUnavailable:
            return "resource unavailable";
        case NSURLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case NSURLErrorRedirectToNonExistentLocation:
            return "redirected to nowhere";
        case NSURLErrorBadServerResponse:
            return "bad server response";
        case NSURLErrorUserCancelledAuthentication:
            return "cancelled";
        case NSURLErrorUserAuthenticationRequired:
            return "user authentication required";
        case NSURLErrorZeroByteResource:
            return "zero byte resource";
        case NSURLErrorCannotDecodeRawData:
            return "cannot decode raw data";
        case NSURLErrorCannotDecodeContentData:
            return "cannot decode content data";
        case NSURLErrorCannotParseResponse:
            return "cannot parse response";
        case NSURLErrorRequestBodyStreamExhausted:
            return "request body stream exhausted";
        case NSURLErrorCannotCreateFile:
            return "cannot create file";
        case NSURLErrorCannotOpenFile:
            return "cannot open file";
        case NSURLErrorCannotWriteToFile:
            return "cannot write to file";
        case NSURLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be "
                   "made.";
        case NSURLErrorServerCertificateHasBadDate:
            return "The certificate for this server has expired.";
        // The one text built at run time: for a URL on example.com the host appears between curly
        // quotes. Without a URL the quotes stay but enclose nothing, because url must not be
        // dereferenced when it is empty.
        case NSURLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid. You might be connecting to a "
                   "server that is "
                   "pretending to be \u201C" +
                   (url ? url->host() : std::string()) +
                   "\u201D which could put your confidential information at risk.";
        case NSURLErrorServerCertificateHasUnknownRoot:
            return "The certificate for this server was signed by an unknown certifying authority.";
        case NSURLErrorServerCertificateNotYetValid:
            return "The certificate for this server is not yet valid.";
        case NSURLErrorClientCertificateRejected:
            return "The server did not accept the certificate.";
        case NSURLErrorClientCertificateRequired:
            return "The server requires a client certificate.";
        // Leaves the switch for the shared fallback below, which also serves a number cast to the
        // enum that matches no case.
        case NSURLErrorUnknown:
            break;
    }
    return "unknown error";
}

}  // namespace

NSError NSURLErrorMake(NSURLErrorCode code, const std::optional<NSURL>& failingURL) {
    NSError error(NSURLErrorDomain, code);
    error.setObject(NSLocalizedDescriptionKey, descriptionFor(code, failingURL));
    // Without a URL both keys stay absent rather than holding an empty value, so readers of the
    // user info must allow for their absence.
    if (failingURL) {
        error.setObject(NSURLErrorFailingURLErrorKey, *failingURL);
        error.setObject(NSURLErrorFailingURLStringErrorKey, failingURL->absoluteString());
    }
    return error;
}
