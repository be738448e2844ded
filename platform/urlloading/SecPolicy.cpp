/*
 * Builds the two kinds of policy that a trust evaluation reads, with an empty host name turned
 * into none so that readers test one case.
 */
#include "platform/urlloading/SecPolicy.h"

std::shared_ptr<const SecPolicy> SecPolicy::createBasicX509() {
    return std::shared_ptr<const SecPolicy>(new SecPolicy(false, false, std::nullopt));
}

std::shared_ptr<const SecPolicy> SecPolicy::createSSL(bool server,
                                                      std::optional<std::string> hostname) {
    if (hostname && hostname->empty()) hostname.reset();
    return std::shared_ptr<const SecPolicy>(new SecPolicy(true, server, std::move(hostname)));
}
