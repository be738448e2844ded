#pragma once
// A keep-alive HTTP server on 127.0.0.1 for the network benchmarks: routes are added to
// routes() before start(); it then listens on its own thread until destroyed.
#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

class LoopbackServer {
public:
    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer() {
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }

    httplib::Server& routes() { return server_; }
    void start() {
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(true);  // no 40 ms wait between head and body writes
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    std::string url(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};
