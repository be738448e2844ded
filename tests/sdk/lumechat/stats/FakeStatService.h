#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RawHTTPServer.h"

// The statistics service as the library sees it, on 127.0.0.1: it deciphers each report
// with the kit's RC4 under the report key, strips the length and inflates a "gzip" body
// with zlib on its own, keeps each JSON array, and answers from a script of replies
// (then "200" with no body). Making it points the built-in report address at it; the
// previous host comes back at destruction. Make it inside a TemporaryDevice.
class FakeStatService {
public:
    struct Report {
        RawHTTPServer::Request request;
        std::string body;                // as it came, enciphered
        std::string plain;               // deciphered, length and gzip stream included
        std::string json;                // the array text; empty when it could not be read
        std::optional<uint32_t> length;  // the announced length of a gzip body
    };
    struct Reply {
        int status = 200;
        std::string json;         // the body before enciphering
        bool enciphered = false;  // enciphered, with "Content-Encoding: <encoding>"
        std::string encoding = "RC4";
    };

    FakeStatService();
    ~FakeStatService();
    FakeStatService(const FakeStatService&) = delete;
    FakeStatService& operator=(const FakeStatService&) = delete;

    void script(Reply reply);
    // Every report read so far, in arrival order.
    std::vector<Report> reports() const;
    // The JSON arrays of reports() (the texts of every report).
    std::vector<std::string> arrays() const;
    std::string url() const;

    static std::string gunzip(const std::string& gzip);

private:
    std::string respond(const RawHTTPServer::Request& request);

    mutable std::mutex lock_;
    std::deque<Reply> replies_;
    std::vector<Report> reports_;
    std::optional<std::string> previousHost_;
    RawHTTPServer server_;  // last: stopped first, while the rest still stands
};
