/*
 * Plays the server side of statistics reporting in one pass per request: respond deciphers and
 * unpacks the body, stores the result as a report, takes the next scripted reply and builds the
 * raw HTTP answer from it. Tests queue replies with script before the library sends, then read
 * back copies through reports or arrays. Both queues are shared with the server's request handler,
 * so they are touched only under lock_. The constructor redirects the host setting to this server
 * and the destructor puts the old value back.
 */
#include "tests/sdk/lumechat/stats/FakeStatService.h"

#include <zlib.h>

#include "platform/foundation/Data.h"
#include "platform/security/CCCryptor.h"
#include "sdk/lumechat/stats/LMStatServiceSettings.h"

namespace {

// RC4 XORs the bytes with a key stream, so the same call enciphers and deciphers; respond uses it
// for both directions. A failed cipher call gives an empty string, which then reads as an empty
// report.
std::string statServiceRC4(const std::string& bytes) {
    if (bytes.empty()) return bytes;
    auto out =
        CCCryptor::crypt(kCCEncrypt, kCCAlgorithmRC4, 0, LMStatServiceSettings::reportCipherKey(),
                         nullptr, Data::fromString(bytes));
    return out ? out->toString() : std::string();
}

}  // namespace

FakeStatService::FakeStatService() {
    server_.setResponder(
        [this](const RawHTTPServer::Request& request) { return respond(request); });
    const std::string root = server_.url("");
    previousHost_ = LMStatServiceSettings::setOverride(LMStatServiceSettings::kHost,
                                                       root.substr(std::string("http://").size()));
}

FakeStatService::~FakeStatService() {
    LMStatServiceSettings::setOverride(LMStatServiceSettings::kHost, previousHost_);
}

std::string FakeStatService::url() const { return server_.url("/mstat/report"); }

void FakeStatService::script(Reply reply) {
    std::lock_guard guard(lock_);
    replies_.push_back(std::move(reply));
}

std::vector<FakeStatService::Report> FakeStatService::reports() const {
    std::lock_guard guard(lock_);
    return reports_;
}

std::vector<std::string> FakeStatService::arrays() const {
    std::vector<std::string> arrays;
    // reports() takes lock_ itself and hands back a copy. Holding the lock here as well would
    // deadlock, because std::mutex is not recursive.
    for (const Report& report : reports()) arrays.push_back(report.json);
    return arrays;
}

std::string FakeStatService::gunzip(const std::string& gzip) {
    z_stream stream{};
    // 15 asks for the largest window (32 KB) and the added 16 makes zlib accept a gzip wrapper
    // only, so a bare zlib stream fails.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    std::string out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        // Appends only what this round produced: 40000 bytes of text arrive as 16384, 16384 and
        // 7232.
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    // A stream cut short never reaches Z_STREAM_END and gives an empty string, not the part
    // already inflated.
    return rc == Z_STREAM_END ? out : std::string();
}

std::string FakeStatService::respond(const RawHTTPServer::Request& request) {
    Report report;
    report.request = request;
    report.body = request.body;
    report.plain = statServiceRC4(request.body);
    if (request.header("Content-Encoding").find("gzip") != std::string::npos) {
        // Under four bytes there is no length to read: length stays unset and json empty, but the
        // report is still recorded.
        if (report.plain.size() >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(report.plain.data());
            // The length is big-endian: 00 00 01 2C reads as 300. It is kept as announced, for the
            // test to compare with the text.
            report.length =
                uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
            report.json = gunzip(report.plain.substr(4));
        }
    } else {
        report.json = report.plain;
    }
    Reply reply;
    {
        // Recording and taking the reply share one lock, so the nth recorded report gets the nth
        // scripted reply.
        std::lock_guard guard(lock_);
        reports_.push_back(std::move(report));
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
    }
    // Enciphered before the head is built, since Content-Length must count the bytes actually
    // sent.
    const std::string body = reply.enciphered ? statServiceRC4(reply.json) : reply.json;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " X\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n";
    if (reply.enciphered) head += "Content-Encoding: " + reply.encoding + "\r\n";
    return head + "\r\n" + body;
}
