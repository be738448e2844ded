#pragma once

// A push service on 127.0.0.1 for the exchange tests: plain sockets on a free port, one
// thread for accepting and one per connection. It reads whole request packets (the
// 17-byte header, then the body by the length field), keeps every packet, and answers
// each command as the test chose: a result code and a body (by default the command's
// reply record), sent whole or in two writes with a pause between them, or no answer, or
// a closed connection. While it lives, the push library's host and port point at it.
//
// The pause of a split answer is a sleep on the kit's clock: under a virtual clock the
// second write goes out once the test has advanced time past it (isPausing() tells when
// the server waits).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Data.h"

class FakePushServer {
public:
    enum class Delivery { Whole, SplitWithPause, Silent, Close };
    struct Answer {
        uint8_t code = 0;
        std::optional<Data> body = {};  // none: the command's reply record with its defaults
        Delivery delivery = Delivery::Whole;
        double pauseSeconds = 1;  // between the two writes of a split answer
    };
    struct Packet {
        int command = 0;
        Data body;
        size_t connection = 0;  // 1 for the first connection accepted, and so on
    };

    FakePushServer();
    ~FakePushServer();
    FakePushServer(const FakePushServer&) = delete;
    FakePushServer& operator=(const FakePushServer&) = delete;

    uint16_t port() const { return port_; }
    void setAnswer(int command, Answer answer);

    std::vector<Packet> packets() const;
    std::vector<Packet> packetsOf(int command) const;
    size_t connections() const;
    // Connections whose peer has closed its end (or that the server closed).
    size_t closedConnections() const;
    bool isPausing() const { return pausing_.load() > 0; }

    // The body of the index-th packet of the command, decoded as Record; nullptr when
    // there is none or it does not decode.
    template <class Record>
    std::shared_ptr<Record> record(int command, size_t index = 0) const {
        const auto all = packetsOf(command);
        return index < all.size() ? Record::fromData(all[index].body) : nullptr;
    }

private:
    void acceptLoop();
    void serve(int fd, size_t connection);
    Data replyFor(int command, const Answer& answer) const;

    int listenFD_ = -1;
    uint16_t port_ = 0;
    std::optional<std::string> previousHost_, previousPort_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> pausing_{0};
    mutable std::mutex m_;
    std::map<int, Answer> answers_;
    std::vector<Packet> packets_;
    size_t connections_ = 0, closed_ = 0;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};
