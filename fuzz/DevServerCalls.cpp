// Feeds arbitrary calls to the local server's endpoints, past its HTTP parsing (the HTTP
// library's): the first byte picks the endpoint, the second the session (none, the seeded
// editor lin's, or the next line as a token), then "name=value" lines of parameters, and
// after an empty line the bytes of an uploaded picture. Every call must answer 200 with a
// JSON object, or 400 with an "errormsg" text; a 500 means a statement failed on input the
// server let through. The store starts afresh every few hundred calls.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevPictures.h"
#include "tools/devserver/DevSeed.h"
#include "tools/devserver/DevStore.h"

namespace {

struct DevCallWorld {
    std::unique_ptr<DevStore> store;
    std::unique_ptr<DevPictures> pictures;
    std::unique_ptr<DevEndpoints> endpoints;
    std::string linToken;
    int calls = 0;
};

std::string devCallFolder;
DevCallWorld devCallWorld;

DevReply devCall(const DevEndpoints::Endpoint& endpoint, DevRequest& request) {
    auto& w = devCallWorld;
    const std::string digest = w.endpoints->loginDigest(endpoint, request);
    w.endpoints->prepare(endpoint, request, digest);
    return w.endpoints->handle(endpoint, request);
}

void devCallFreshWorld() {
    auto& w = devCallWorld;
    w.endpoints.reset();
    w.store.reset();
    std::string error;
    w.store = DevStore::open(":memory:", &error);
    if (!w.store || !DevSeed::seedIfEmpty(*w.store, 1, &error)) std::abort();
    DevSessionSettings settings;
    settings.passwordIterations = 1;
    w.endpoints = std::make_unique<DevEndpoints>(*w.store, *w.pictures, settings);
    DevRequest login;
    login.params = {{"ac", "lin@vesk.test"}, {"p", "linjian-2015"}};
    const DevReply reply = devCall(*DevEndpoints::find("vesklogin"), login);
    if (reply.status != 200 || reply.sessionToken.empty()) std::abort();
    w.linToken = reply.sessionToken;
    w.calls = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/vesk-fuzz-devserver-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    devCallFolder = folder;
    std::atexit([] { std::filesystem::remove_all(devCallFolder); });
    devCallWorld.pictures = std::make_unique<DevPictures>(devCallFolder);
    std::string error;
    if (!devCallWorld.pictures->prepare(&error) || !DevSeed::writePictures(*devCallWorld.pictures))
        std::abort();
    devCallFreshWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto& w = devCallWorld;
    if (++w.calls > 300) devCallFreshWorld();
    const auto& catalogue = DevEndpoints::catalogue();
    const DevEndpoints::Endpoint& endpoint = catalogue[data[0] % catalogue.size()];
    const uint8_t session = data[1] % 3;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

    auto nextLine = [&rest]() {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return line;
    };
    DevRequest request;
    std::string token;
    if (session == 1) token = w.linToken;
    if (session == 2) token = std::string(nextLine());
    while (!rest.empty()) {
        const std::string_view line = nextLine();
        if (line.empty()) {
            if (endpoint.method == DevEndpoints::Method::Multipart)
                request.picture = std::string(rest);
            break;
        }
        const size_t equals = line.find('=');
        request.params[std::string(line.substr(0, equals))] =
            equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
    }
    if (!w.endpoints->resolveSession(request, token)) std::abort();
    if (endpoint.needsLogin && request.viewer.uid == 0) return 0;  // refused before the handler
    const DevReply reply = devCall(endpoint, request);
    if (!reply.body.isDictionary()) std::abort();
    if (reply.status == 400 && !reply.body["errormsg"].isString()) std::abort();
    if (reply.status != 200 && reply.status != 400) std::abort();
    if (!reply.sessionToken.empty()) w.linToken = session == 1 ? reply.sessionToken : w.linToken;
    return 0;
}
