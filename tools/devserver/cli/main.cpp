// vesk-devserver: runs the local application server until interrupted.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/NSString.h"
#include "tools/devserver/DevSeed.h"
#include "tools/devserver/DevServer.h"

namespace {

void printUsage() {
    std::printf(
        "usage: vesk-devserver [options]\n"
        "  --port N               port to listen on (default 8080; 0: a free one)\n"
        "  --host ADDRESS         address to listen on (default 127.0.0.1)\n"
        "  --database FILE        SQLite file, seeded when new (default vesk-devserver.db)\n"
        "  --memory               keep the data in memory only\n"
        "  --pictures DIR         folder of served pictures (default vesk-devserver-pictures)\n"
        "  --cert FILE --key FILE serve HTTPS with this PEM certificate chain and key\n"
        "  --public-address URL   scheme, host and port used in picture addresses\n"
        "  --platform-token ACTYPE:PLATUID:TOKEN\n"
        "                         also accept this outside-platform login (2 Lumechat,\n"
        "                         3 Vozo); may be repeated\n"
        "  --quiet                do not log requests\n"
        "\nSeeded test accounts:\n");
    for (const DevSeed::MailAccount& a : DevSeed::mailAccounts())
        std::printf("  e-mail  %-22s password %-14s (%s)\n", a.mail, a.password, a.username);
    for (const DevSeed::PlatformAccount& a : DevSeed::platformAccounts())
        std::printf("  %-7s platuid %-18s token %-18s (%s%s)\n",
                    a.actype == 2 ? "Lumechat" : "Vozo", a.platuid, a.accessToken, a.username,
                    a.uid ? "" : ", registers at first login");
}

bool parsePlatformToken(const std::string& text, DevServer::PlatformToken* token) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    token->actype = NSString::intValue(text.substr(0, first));
    token->platuid = text.substr(first + 1, second - first - 1);
    token->accessToken = text.substr(second + 1);
    return (token->actype == 2 || token->actype == 3) && !token->platuid.empty() &&
           !token->accessToken.empty();
}

}  // namespace

int main(int argc, char** argv) {
    DevServer::Options options;
    options.databasePath = "vesk-devserver.db";
    options.pictureFolder = "vesk-devserver-pictures";
    options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vesk-devserver: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            port = NSString::intValue(value());
        } else if (arg == "--host") {
            options.host = value();
        } else if (arg == "--database") {
            options.databasePath = value();
        } else if (arg == "--memory") {
            options.databasePath = ":memory:";
        } else if (arg == "--pictures") {
            options.pictureFolder = value();
        } else if (arg == "--cert") {
            options.certificateFile = value();
        } else if (arg == "--key") {
            options.privateKeyFile = value();
        } else if (arg == "--public-address") {
            options.publicAddress = value();
        } else if (arg == "--platform-token") {
            DevServer::PlatformToken token;
            if (!parsePlatformToken(value(), &token)) {
                std::fprintf(stderr,
                             "vesk-devserver: --platform-token wants ACTYPE:PLATUID:TOKEN\n");
                return 2;
            }
            options.platformTokens.push_back(std::move(token));
        } else if (arg == "--quiet") {
            options.log = nullptr;
        } else if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        } else {
            std::fprintf(stderr, "vesk-devserver: unknown option %s\n", arg.c_str());
            printUsage();
            return 2;
        }
    }
    if (port < 0 || port > 65535 ||
        options.certificateFile.empty() != options.privateKeyFile.empty()) {
        std::fprintf(stderr, "vesk-devserver: give a port of 0 to 65535, and --cert with --key\n");
        return 2;
    }

    // The server's threads inherit the blocked signals; this thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DevServer server(options);
    std::string error;
    if (server.start(port, &error) == 0) {
        std::fprintf(stderr, "vesk-devserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("vesk-devserver: serving %s (database %s, pictures in %s)\n",
                server.baseURL().c_str(), options.databasePath.c_str(),
                options.pictureFolder.c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
