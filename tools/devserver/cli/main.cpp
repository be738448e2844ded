// vesk-devserver: runs the local application server until interrupted.

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/devserver/DevCommandLine.h"
#include "tools/devserver/DevSeed.h"
#include "tools/devserver/DevServer.h"

namespace {

// The options are fixed text, while the accounts are read from DevSeed's lists, so a newly seeded
// account shows up without a change here. An actype of 2 is printed as Lumechat and every other
// value as Vozo.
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
        "  --lumechat-app-id ID --lumechat-app-secret SECRET\n"
        "                         the app's registration with the Lumechat login service\n"
        "                         under /lumechat (default: the app's own)\n"
        "  --quiet                do not log requests\n"
        "  --app-settings         print the settings that point the app at this server's\n"
        "                         stand-ins for outside pages and services (Vozo's login\n"
        "                         page, the feedback service, the settings screen's pages),\n"
        "                         one KEY=VALUE a line for vesk --setting; serve nothing\n"
        "\nSeeded test accounts:\n");
    // The widths in these formats are minimums: a longer entry shifts its line's columns but is
    // not cut. The fields go straight to %s and so must remain C strings.
    for (const DevSeed::MailAccount& a : DevSeed::mailAccounts())
        std::printf("  e-mail  %-22s password %-14s (%s)\n", a.mail, a.password, a.username);
    // An account whose uid is unset is marked as registering at its first login.
    for (const DevSeed::PlatformAccount& a : DevSeed::platformAccounts())
        std::printf("  %-7s platuid %-18s token %-18s (%s%s)\n",
                    a.actype == 2 ? "Lumechat" : "Vozo", a.platuid, a.accessToken, a.username,
                    a.uid ? "" : ", registers at first login");
    std::printf(
        "\nAccounts the Lumechat and Vozo apps (vesk --peer-apps --peer-account NAME)\n"
        "sign in as; Vozo's login page in the app lists the Vozo ones:\n");
    for (const DevSeed::OutsideAccount& a : DevSeed::outsideAccounts())
        std::printf("  %-8s %-9s (%s%s)\n", a.actype == 2 ? "Lumechat" : "Vozo", a.account,
                    a.nickname, a.uid ? "" : ", registers at first login");
}

}  // namespace

// Exit codes: 2 for a command line that cannot be read, 1 when the server does not start, 0
// otherwise.
int main(int argc, char** argv) {
    std::string problem;
    // Starts at argv + 1 to leave out the program's name.
    std::optional<DevCommandLine> line =
        DevCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), &problem);
    if (!line) {
        std::fprintf(stderr, "vesk-devserver: %s (--help lists the options)\n", problem.c_str());
        return 2;
    }
    // Tested before the settings, so help wins when both are asked for.
    if (line->help) {
        printUsage();
        return 0;
    }
    // Leaves before a DevServer is made. Standard output gets nothing but the KEY=VALUE lines, so
    // it can be fed to another program.
    if (line->appSettings) {
        for (const auto& [key, value] : DevServer::appSettings(line->origin()))
            std::printf("%s=%s\n", key.c_str(), value.c_str());
        return 0;
    }
    DevServer::Options options = line->options;
    // Requests are logged to standard error, which keeps them apart from the address line on
    // standard output.
    if (!line->quiet)
        options.log = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    const int port = line->port;

    // The server's threads inherit the blocked signals; this thread waits for them.
    sigset_t signals;
    // The mask must be in place before the server is made, because a thread started earlier would
    // keep these signals unblocked and could end the process by their default action. A signal
    // that arrives during startup stays pending until sigwait takes it.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DevServer server(options);
    std::string error;
    // A result of 0 means failure, with the reason in error.
    if (server.start(port, &error) == 0) {
        std::fprintf(stderr, "vesk-devserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("vesk-devserver: serving %s (database %s, pictures in %s)\n",
                server.baseURL().c_str(), options.databasePath.c_str(),
                options.pictureFolder.c_str());
    // Into a pipe or file, standard output is buffered, and the wait below could hold the line
    // back from a script that reads the address.
    std::fflush(stdout);
    int received = 0;
    // Stopping happens on this thread after the wait and not in a signal handler, so stop() is
    // free to run ordinary code.
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
