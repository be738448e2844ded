#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"

// Codes of NSURLErrorDomain, with the platform's values.
enum NSURLErrorCode : int64_t {
    NSURLErrorUnknown = -1,                 // a failure the loader cannot name
    NSURLErrorCancelled = -999,             // the load was cancelled (also a refused server trust)
    NSURLErrorBadURL = -1000,               // no URL, or one the loader cannot use
    NSURLErrorTimedOut = -1001,             // no traffic for the request's time-out
    NSURLErrorUnsupportedURL = -1002,       // a scheme other than http and https
    NSURLErrorCannotFindHost = -1003,       // the host name does not resolve
    NSURLErrorCannotConnectToHost = -1004,  // the host refused or did not answer the connection
    NSURLErrorNetworkConnectionLost = -1005,          // the connection broke during the exchange
    NSURLErrorHTTPTooManyRedirects = -1007,           // more than 16 redirects in a row
    NSURLErrorResourceUnavailable = -1008,            // a file to upload cannot be read
    NSURLErrorNotConnectedToInternet = -1009,         // no network at all
    NSURLErrorRedirectToNonExistentLocation = -1010,  // a redirect whose Location cannot be used
    NSURLErrorBadServerResponse = -1011,              // the server's reply is not HTTP
    NSURLErrorUserCancelledAuthentication = -1012,    // a connection's challenge was cancelled
    NSURLErrorUserAuthenticationRequired = -1013,     // credentials were needed and not given
    NSURLErrorZeroByteResource = -1014,               // an empty reply where bytes were needed
    NSURLErrorCannotDecodeRawData = -1015,            // a body that does not decode
    NSURLErrorCannotDecodeContentData = -1016,        // a content encoding that does not decode
    NSURLErrorCannotParseResponse = -1017,            // a reply head that does not parse
    NSURLErrorRequestBodyStreamExhausted = -1021,     // a body stream that cannot be read again
    NSURLErrorCannotCreateFile = -3000,               // a download's file cannot be created
    NSURLErrorCannotOpenFile = -3001,          // a file to upload or resume from cannot be opened
    NSURLErrorCannotWriteToFile = -3003,       // a download's file cannot be written
    NSURLErrorSecureConnectionFailed = -1200,  // the TLS handshake failed
    NSURLErrorServerCertificateHasBadDate =
        -1201,  // the certificate has expired or is not yet valid
    NSURLErrorServerCertificateUntrusted =
        -1202,  // the chain does not lead to a trusted root, or the host name does not match
    NSURLErrorServerCertificateHasUnknownRoot = -1203,  // the root is not known
    NSURLErrorServerCertificateNotYetValid = -1204,     // the certificate is not yet valid
    NSURLErrorClientCertificateRejected = -1205,
    NSURLErrorClientCertificateRequired = -1206,
};

// User-info key of a download that can be resumed: the resume data (Data).
inline constexpr const char* NSURLSessionDownloadTaskResumeData =
    "NSURLSessionDownloadTaskResumeData";

// An NSURLErrorDomain error with the platform's description for the code and the
// failing URL under NSURLErrorFailingURLErrorKey (as NSURL) and
// NSURLErrorFailingURLStringErrorKey (as text) when there is one.
NSError NSURLErrorMake(NSURLErrorCode code, const std::optional<NSURL>& failingURL);
