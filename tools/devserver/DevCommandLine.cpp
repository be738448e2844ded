/*
 * Turns the program's arguments into a DevCommandLine and works out the address the app should
 * use. parse goes through the arguments once, from left to right, over preset defaults; the first
 * bad one ends it with a message. The certificate and key are compared after the loop, since they
 * may come in either order. origin reads the finished options and port, so it belongs after
 * parsing.
 */
#include "tools/devserver/DevCommandLine.h"

#include <charconv>

namespace {

std::optional<int> portNumber(const std::string& text) {
    int port = -1;
    // from_chars takes no leading space or plus sign and stops at the first character it cannot
    // use, so "80x" is caught by end falling short of the text; "-1" parses and fails the range.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 ||
        port > 65535)
        return std::nullopt;
    return port;
}

bool parsePlatformToken(const std::string& text, DevServer::PlatformToken* token) {
    const size_t first = text.find(':');
    // A missing first colon is passed on as npos, so the one test below covers both colons.
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    const std::string actype = text.substr(0, first);
    if (actype != "2" && actype != "3") return false;
    token->actype = actype[0] - '0';
    token->platuid = text.substr(first + 1, second - first - 1);
    // Only the first two colons divide the text, so a token may contain more: "2:ab:x:y" gives
    // platuid "ab" and token "x:y".
    token->accessToken = text.substr(second + 1);
    return !token->platuid.empty() && !token->accessToken.empty();
}

}  // namespace

std::optional<DevCommandLine> DevCommandLine::parse(const std::vector<std::string>& arguments,
                                                    std::string* error) {
    DevCommandLine line;
    line.options.databasePath = "vesk-devserver.db";
    line.options.pictureFolder = "vesk-devserver-pictures";
    auto fail = [error](std::string message) -> std::optional<DevCommandLine> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // Options that set the same field override each other, the last one winning, as with --memory
    // and --database; each --platform-token adds one more. --help does not end the loop, so a
    // later mistake is still reported.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        if (arg == "--memory") {
            line.options.databasePath = ":memory:";
            continue;
        }
        if (arg == "--quiet") {
            line.quiet = true;
            continue;
        }
        if (arg == "--app-settings") {
            line.appSettings = true;
            continue;
        }
        // Each name here needs its own branch below, because the final else takes whatever is left
        // for --platform-token.
        static const char* const kWithValue[] = {"--port",
                                                 "--host",
                                                 "--database",
                                                 "--pictures",
                                                 "--cert",
                                                 "--key",
                                                 "--public-address",
                                                 "--platform-token",
                                                 "--lumechat-app-id",
                                                 "--lumechat-app-secret"};
        bool known = false;
        for (const char* name : kWithValue) known = known || arg == name;
        if (!known) return fail("unknown option " + arg);
        if (i + 1 >= arguments.size()) return fail(arg + " needs a value");
        // Advances the loop's own index, so the value is not read again as an option.
        const std::string& value = arguments[++i];
        if (arg == "--port") {
            std::optional<int> port = portNumber(value);
            if (!port) return fail("--port wants a number from 0 to 65535, not \"" + value + "\"");
            line.port = *port;
        } else if (arg == "--host") {
            line.options.host = value;
        } else if (arg == "--database") {
            line.options.databasePath = value;
        } else if (arg == "--pictures") {
            line.options.pictureFolder = value;
        } else if (arg == "--cert") {
            line.options.certificateFile = value;
        } else if (arg == "--key") {
            line.options.privateKeyFile = value;
        } else if (arg == "--public-address") {
            line.options.publicAddress = value;
        } else if (arg == "--lumechat-app-id") {
            line.options.lumechatAppId = value;
        } else if (arg == "--lumechat-app-secret") {
            line.options.lumechatAppSecret = value;
        } else {
            DevServer::PlatformToken token;
            if (!parsePlatformToken(value, &token))
                return fail("--platform-token wants ACTYPE:PLATUID:TOKEN (ACTYPE 2 or 3)");
            line.options.platformTokens.push_back(std::move(token));
        }
    }
    // True when exactly one of the two is empty; both or neither is accepted.
    if (line.options.certificateFile.empty() != line.options.privateKeyFile.empty())
        return fail("--cert and --key go together");
    return line;
}

std::string DevCommandLine::origin() const {
    // Returned as given, so a public address has to bring its own scheme.
    if (!options.publicAddress.empty()) return options.publicAddress;
    const bool https = !options.certificateFile.empty() && !options.privateKeyFile.empty();
    return std::string(https ? "https://" : "http://") + DevServer::authority(options.host, port);
}
