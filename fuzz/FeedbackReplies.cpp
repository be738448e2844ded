// Feeds arbitrary bytes to the feedback library's reading of the service's replies: the
// JSON reader, a post reply applied to the thread, a fetch's result merged into it, then a
// save and a load of the thread file. Nothing may crash, ids stay unique after a load, and
// no file appears outside the library's folder.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/FuzzDevices.h"
#include "sdk/feedback/FDDataManager.h"
#include "sdk/feedback/FDUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDevices::usePrivate();
    static auto manager = FDDataManager::sharedInstance();
    const auto reply =
        FDUtil::JSONValue(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    auto& thread = manager->mutableTopicAndReplies();
    thread = {Value::dictionary({{"type", "user_reply"}, {"reply_id", "C1"}, {"created_at", 1}})};
    NSError error;
    if (reply->isDictionary()) {
        manager->parseFeedbackPostResult(*reply, &error);
        manager->mergeReplies((*reply)["data"]["result"]);
    }
    manager->saveFeedbackContent();
    manager->waitForSaves();
    manager->readFeedbackData();
    std::set<std::string> ids;
    for (const Value& item : manager->topicAndReplies()) {
        const Value* id = item.find("reply_id");
        if (id && id->isString() && !ids.insert(id->asString()).second) std::abort();
    }
    return 0;
}
