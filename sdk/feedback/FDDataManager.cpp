/*
 * Keeps the feedback conversation and the device's identity, stores them in two property list
 * files and exchanges them with the service. A post first makes sure of a uid, sends its form on a
 * background queue and applies the outcome on the main queue; fetching replies also goes out in
 * the background and merges on the main queue. The item lists carry no lock, so the background
 * work here returns to the main queue before touching them, while the identity fields are used on
 * both sides and guarded by lock_. Saving copies the state first and writes the copy on a queue of
 * its own.
 */
#include "sdk/feedback/FDDataManager.h"

#include <algorithm>
#include <filesystem>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecRandom.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDFeedbackLog.h"
#include "sdk/feedback/FDFeedbackSettings.h"
#include "sdk/feedback/FDUtil.h"
#include "sdk/feedback/FDVoiceCodec.h"

namespace {

constexpr const char* kFDDefaultsKey = "fedort";
constexpr const char* kFDLastTimeGet = "fdlasttimeget";

NSError fdMakeError(const char* domain, int64_t code, std::string description) {
    return NSError(domain, code, {{"description", std::move(description)}});
}

// An error whose user information is the whole reply.
NSError fdReplyError(const Value& reply) {
    NSError error("FedoFeedback", reply["status"].integerValue());
    if (reply.isDictionary())
        for (const auto& [key, value] : reply.asDictionary()) error.setObject(key, value);
    return error;
}

// A missing key and a value of another kind both give nullopt: a uid stored as the number 12 is
// not turned into "12".
std::optional<std::string> fdText(const Value& dictionary, std::string_view key) {
    const Value* v = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

// The fallback of -1 keeps a reply that carries no status from passing for 200.
int64_t fdStatus(const Value& reply) { return reply["status"].integerValue(-1); }

// The main screen's size in points, from the device's facts: photos are scaled on a
// background queue, where the toolkit's screen object is not to be asked.
CGSize fdScreenSize() {
    const DeviceFacts facts = DeviceFacts::current();
    return CGSize{facts.screenWidth, facts.screenHeight};
}

int64_t fdNowMillis() { return int64_t(NSDate::date().timeIntervalSince1970 * 1000); }

// The decimal text of a number as a form value: booleans "0"/"1".
std::string fdNumberText(const Value& v) {
    // Booleans are sorted out first so that they are not written by the number formats below.
    if (v.isBool()) return v.boolValue() ? "1" : "0";
    if (v.isInteger()) return std::to_string(v.integerValue());
    // Sixteen significant digits write a time in milliseconds held as a double, such as
    // 1500000000000, in full and not as 1.5e+12.
    return NSString::format("%.16g", v.doubleValue());
}

// The name is put between quotes in a part's header line. A quote in it would end the name early,
// and a line break would start another header.
bool fdFieldNameIsSafe(std::string_view name) {
    return name.find_first_of("\r\n\"") == std::string_view::npos;
}

}  // namespace

std::shared_ptr<FDDataManager> FDDataManager::sharedInstance() {
    static PerDeviceInstance<FDDataManager> instance;
    // The folders are made and the stored state is read before the manager is handed out, so its
    // first user already finds the earlier conversation.
    return instance.get([] {
        auto manager = std::make_shared<FDDataManager>();
        manager->checkFedoDirectory();
        manager->readFeedbackData();
        return manager;
    });
}

// Both files are written through this one queue. Each write reads the file, changes it and puts it
// back, so two writes that overlapped could lose each other's keys.
FDDataManager::FDDataManager() : saveQueue_(DispatchQueue::create("FDDataManager.save")) {}

// --- Paths

std::string FDDataManager::fedoRootDirectory() {
    const auto documents =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    const std::string base =
        documents.empty() ? NSHomeDirectory() + "/Documents" : documents.front();
    return base + "/fedort";
}

std::string FDDataManager::imageDirectory() { return fedoRootDirectory() + "/reported_media"; }

std::string FDDataManager::recordingsDirectory() { return imageDirectory() + "/wav"; }

std::string FDDataManager::feedbackContentPath() {
    return fedoRootDirectory() + "/fb_content.plist";
}

std::string FDDataManager::feedbackBaseInfoPath() { return fedoRootDirectory() + "/fb_base.plist"; }

// The media folder lies inside the root folder, and missing parents are made along with it, so one
// call provides both.
void FDDataManager::checkFedoDirectory() { confirmDirectory(imageDirectory()); }

// A failure is only logged. Callers go on, and the write that needed the folder then fails by
// itself.
void FDDataManager::confirmDirectory(const std::string& path) {
    NSError error;
    if (!NSFileManager::defaultManager()->createDirectoryAtPath(path, true, Value(), &error))
        NSLog("create directory error - %s", error.localizedDescription().c_str());
}

// --- Stored state

void FDDataManager::readFeedbackData() {
    topicAndReplies_.clear();
    theNewReplies_.clear();
    // A dictionary used as a set, each reply id being its own value. It is rebuilt from the stored
    // items here, and mergeReplies later uses it to refuse replies already held.
    maintainUniqueMessage_ = Value::emptyDictionary();
    if (auto content = dictionaryWithContentsOfFile(feedbackContentPath())) {
        if ((*content)["topicAndReplies"].isArray())
            topicAndReplies_ = (*content)["topicAndReplies"].asArray();
        if ((*content)["theNewReplies"].isArray())
            theNewReplies_ = (*content)["theNewReplies"].asArray();
    }
    // The first item of each reply id stays; items of older storage without one are kept.
    Value::Array unique;
    // Stored ids a, b, a leave a, b. An entry that is not a dictionary is dropped.
    for (Value& item : topicAndReplies_) {
        if (!item.isDictionary()) continue;
        if (auto id = fdText(item, FDFeedbackItem::kReplyId)) {
            if (maintainUniqueMessage_.find(*id)) continue;
            maintainUniqueMessage_.set(*id, *id);
        }
        unique.push_back(std::move(item));
    }
    topicAndReplies_ = std::move(unique);

    std::lock_guard guard(lock_);
    // Everything is emptied first, so a missing file or key leaves no value from an earlier read
    // behind.
    uid_.reset(), feedbackId_.reset(), uuid_.reset(), userInformation_.reset(), remarkInfo_.reset();
    if (auto base = dictionaryWithContentsOfFile(feedbackBaseInfoPath())) {
        uid_ = fdText(*base, "uid");
        feedbackId_ = fdText(*base, "feedback_id");
        uuid_ = fdText(*base, "uuid");
        if ((*base)["userInfo"].isDictionary()) userInformation_ = (*base)["userInfo"];
        if ((*base)["remarkinfo"].isDictionary()) remarkInfo_ = (*base)["remarkinfo"];
    }
}

namespace {

// Overwrites the file's keys with the values given; an absent value keeps the file's.
void fdWriteOver(const std::string& path,
                 const std::vector<std::pair<const char*, std::optional<Value>>>& values) {
    FDDataManager::confirmDirectory(stringByDeletingLastPathComponent(path));
    // The file is read again for each write, so entries that the caller does not name survive.
    // Keys are added or replaced here but not removed.
    auto present = dictionaryWithContentsOfFile(path);
    Value file = present ? *present : Value::emptyDictionary();
    for (const auto& [key, value] : values)
        if (value) file.set(key, *value);
    writeToFile(file, path, true);
}

}  // namespace

void FDDataManager::saveFeedbackContent() {
    const std::string path = feedbackContentPath();
    // The lists are copied on the calling thread, so they may change freely while the write waits
    // its turn.
    std::vector<std::pair<const char*, std::optional<Value>>> values = {
        {"topicAndReplies", Value(topicAndReplies_)}, {"theNewReplies", Value(theNewReplies_)}};
    saveQueue_->async([path, values] { fdWriteOver(path, values); });
}

void FDDataManager::saveFeedbackBaseInfo() {
    const std::string path = feedbackBaseInfoPath();
    std::vector<std::pair<const char*, std::optional<Value>>> values;
    {
        // The lock covers just the copying; the slow file work happens on the save queue without
        // it.
        std::lock_guard guard(lock_);
        auto text = [](const std::optional<std::string>& s) {
            return s ? std::optional<Value>(Value(*s)) : std::nullopt;
        };
        // A field that is not set goes in as nullopt, which fdWriteOver passes over.
        values = {{"uid", text(uid_)},
                  {"userInfo", userInformation_},
                  {"feedback_id", text(feedbackId_)},
                  {"uuid", text(uuid_)},
                  {"remarkinfo", remarkInfo_}};
    }
    saveQueue_->async([path, values] { fdWriteOver(path, values); });
}

// The empty block gets its turn after the writes queued before it, so returning from here means
// they are done. Calling this from the save queue itself would wait for ever.
void FDDataManager::waitForSaves() {
    saveQueue_->sync([] {});
}

// All keys share one dictionary under a single defaults entry, which is read, changed and stored
// whole. Something else found under that entry is replaced by a new dictionary.
void FDDataManager::saveData(const Value& value, const std::string& key) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto stored = defaults->objectForKey(kFDDefaultsKey);
    Value dictionary = stored && stored->isDictionary() ? *stored : Value::emptyDictionary();
    dictionary.set(key, value);
    defaults->setObject(dictionary, kFDDefaultsKey);
}

std::optional<Value> FDDataManager::getDataForKey(const std::string& key) {
    auto stored = NSUserDefaults::standardUserDefaults()->objectForKey(kFDDefaultsKey);
    const Value* value = stored && stored->isDictionary() ? stored->find(key) : nullptr;
    return value ? std::optional<Value>(*value) : std::nullopt;
}

void FDDataManager::handleImageData(std::shared_ptr<UIImage> image,
                                    std::function<void(std::string id)> block) {
    // Keeps the manager alive until the background work ends; it requires that the manager is
    // owned by a shared_ptr, as sharedInstance arranges.
    auto self = shared_from_this();
    DispatchQueue::global()->async([self, image, block] {
        auto upright = FDUtil::fixOrientation(image);
        // Only a photo larger than the screen is scaled; a smaller one keeps its size.
        if (checkImageSizeOutOfBounds(upright))
            upright = FDUtil::resizeImage(upright, fdScreenSize(), true);
        const std::string id = FDUtil::uuidString();
        const bool stored = self->saveImage(upright, id, false);
        // The block is called on the main queue, with an empty id when the photo or its thumbnail
        // could not be stored.
        DispatchQueue::main()->async([block, id, stored] {
            if (block) block(stored ? id : std::string());
        });
    });
}

// Answers true when both the photo and its thumbnail have been written. If only the thumbnail
// fails the answer is false, but the photo's file stays.
bool FDDataManager::saveImage(const std::shared_ptr<UIImage>& image, const std::string& id,
                              bool toPng) {
    // The id becomes a file name, so it is checked before a path is built from it; the other image
    // methods do the same.
    if (!image || !FDFeedbackItem::isSafeFileId(id)) return false;
    const auto bytes = toPng ? image->PNGRepresentation() : image->JPEGRepresentation(0.9);
    NSError error;
    confirmDirectory(imageDirectory());
    if (!bytes || !writeToFile(*bytes, imageDirectory() + "/" + id, true, &error)) {
        NSLog("%s", error.localizedDescription().c_str());
        return false;
    }
    return savethumbImage(image, id);
}

bool FDDataManager::savethumbImage(const std::shared_ptr<UIImage>& image, const std::string& id) {
    if (!image || !FDFeedbackItem::isSafeFileId(id)) return false;
    // The thumbnail is stored as PNG whatever the photo's format, beside the photo: id "a1" gives
    // "a1" and "thumba1".
    auto thumb = FDUtil::resizeImage(image, {50, 50}, true);
    const auto bytes = thumb ? thumb->PNGRepresentation() : std::nullopt;
    return bytes && writeToFile(*bytes, imageDirectory() + "/thumb" + id, true);
}

bool FDDataManager::checkImageSizeOutOfBounds(const std::shared_ptr<UIImage>& image) {
    if (!image) return false;
    const CGSize screen = fdScreenSize();
    const CGSize size = image->size();
    // Longer side is compared with longer side, so turning the device or the photo makes no
    // difference. On a screen of 320 by 568, a photo of 600 by 400 is too large and one of 500 by
    // 400 is not.
    return std::max(size.width, size.height) > std::max(screen.width, screen.height);
}

std::optional<Data> FDDataManager::imageDataWithName(const std::string& id) const {
    if (!FDFeedbackItem::isSafeFileId(id)) return std::nullopt;
    return dataWithContentsOfFile(imageDirectory() + "/" + id);
}

std::shared_ptr<UIImage> FDDataManager::thumbImageWithName(const std::string& id) const {
    if (!FDFeedbackItem::isSafeFileId(id)) return nullptr;
    return UIImage::imageWithContentsOfFile(imageDirectory() + "/thumb" + id);
}

// Finds the item by the reply id that was posted, and falls back on the last item when the fields
// carry none.
void FDDataManager::markPostedItemFailed(const Value& postedFields) {
    if (topicAndReplies_.empty()) return;
    Value* item = &topicAndReplies_.back();
    const Value* replyId =
        postedFields.isDictionary() ? postedFields.find(FDFeedbackItem::kReplyId) : nullptr;
    if (replyId && !replyId->isNull()) {
        const std::string id = replyId->stringValue();
        // The search runs from the end, so of several items with the same id the latest is marked.
        auto found = std::find_if(topicAndReplies_.rbegin(), topicAndReplies_.rend(),
                                  [&](const Value& entry) {
                                      return entry[FDFeedbackItem::kReplyId].stringValue() == id;
                                  });
        // An id that is not in the list marks nothing, so that no other item is shown as failed in
        // its place.
        if (found == topicAndReplies_.rend()) return;
        item = &*found;
    }
    item->set(FDFeedbackItem::kIsFailed, true);
    saveFeedbackContent();
}

// Adds the developer's replies that are not held yet to the conversation and makes them the new
// ones. A result that is no array adds nothing and leaves the list of new replies empty.
void FDDataManager::mergeReplies(const Value& result) {
    Value::Array collected;
    if (result.isArray()) {
        for (const Value& entry : result.asArray()) {
            // An entry without a type compares as unequal and is skipped as well.
            if (!entry.isDictionary() ||
                fdText(entry, FDFeedbackItem::kType) != std::string(FDFeedbackItem::kDevReply))
                continue;
            Value copy = entry;
            for (const char* dropped :
                 {"appkey", "datetime", "feedback_id", "parent", "updated_at"})
                copy.mutableDictionary().remove(dropped);
            copy.set(FDFeedbackItem::kIsFailed, false);
            const Value* id = copy.find(FDFeedbackItem::kReplyId);
            // Without an id a reply could not be recognised when it is served again, so it is not
            // taken.
            if (!id || id->isNull()) continue;
            const std::string key = id->stringValue();
            // This catches replies from earlier fetches and repeats within the same result alike,
            // because each accepted id is entered at once.
            if (maintainUniqueMessage_.find(key)) continue;
            maintainUniqueMessage_.set(key, key);
            collected.push_back(std::move(copy));
        }
    }
    // The copy has to be made before the next line moves the items out of collected.
    theNewReplies_ = collected;
    for (Value& item : collected) topicAndReplies_.push_back(std::move(item));
    // Oldest first. The sort is stable, so items with equal times keep their order: those already
    // held stay before the ones just added.
    std::stable_sort(topicAndReplies_.begin(), topicAndReplies_.end(),
                     [](const Value& a, const Value& b) {
                         return a[FDFeedbackItem::kCreatedAt].doubleValue() <
                                b[FDFeedbackItem::kCreatedAt].doubleValue();
                     });
    saveFeedbackContent();
    // The mark moves on only when something new has come. fetchFeedbackReply sends it as
    // "updated_at" with its next request.
    if (!theNewReplies_.empty()) saveData(Value(fdNowMillis()), kFDLastTimeGet);
}

// --- Older storage

void FDDataManager::upgradeOldData() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (auto legacy = defaults->objectForKey("FDFBTopicAndReplies")) {
        Value::Array thread;
        NSDateFormatter formatter("yyyy-MM-dd HH:mm:ss");
        formatter.setTimeZone(NSTimeZone::defaultTimeZone());
        if (legacy->isArray()) {
            for (const Value& old : legacy->asArray()) {
                if (!old.isDictionary()) continue;
                Value item = old;
                // The creation time is looked for in three places: an existing one stays, else
                // "timestamp" is taken over, else "datetime" is parsed in the device's time zone.
                // In UTC "1970-01-01 00:01:00" becomes 60000 milliseconds, and a text that cannot
                // be parsed becomes 0.
                if (!item.find(FDFeedbackItem::kCreatedAt)) {
                    if (const Value* stamp = item.find("timestamp")) {
                        item.set(FDFeedbackItem::kCreatedAt, *stamp);
                    } else {
                        const auto date = formatter.dateFromString(item["datetime"].stringValue());
                        item.set(FDFeedbackItem::kCreatedAt,
                                 date ? int64_t(date->timeIntervalSince1970 * 1000) : int64_t(0));
                    }
                }
                thread.push_back(std::move(item));
            }
        }
        // The older conversation takes the place of the current list; it is not added to it.
        topicAndReplies_ = thread;
        saveFeedbackContent();
        // With the entry gone, a later call skips this branch and cannot overwrite the newer list.
        defaults->removeObjectForKey("FDFBTopicAndReplies");
        if (!thread.empty()) {
            // The last item's contact becomes the user information.
            if (const Value* contact = thread.back().find(FDFeedbackItem::kContact)) {
                Value info = Value::dictionary({{FDFeedbackItem::kContact, *contact}});
                setUserInformation(info);
                saveFeedbackBaseInfo();
            }
        }
    }
    // Without a stored conversation id the next post would open a new conversation, so the one
    // kept in the first item is used if there is any.
    if (!feedbackId() && !topicAndReplies_.empty()) {
        if (auto id = fdText(topicAndReplies_.front(), "feedback_id")) {
            setFeedbackId(*id);
            saveFeedbackBaseInfo();
        }
    }
}

// Unlike upgradeOldData this appends the archived items to the list. Identity fields are replaced
// only where the archive holds a usable value.
void FDDataManager::migrateDataBefore2_3(const Value& archive) {
    if (archive["topicAndReplies"].isArray() && archive["topicAndReplies"].size() > 0) {
        for (const Value& item : archive["topicAndReplies"].asArray())
            if (item.isDictionary()) topicAndReplies_.push_back(item);
        saveFeedbackContent();
    }
    // An empty uid is passed over because checkUidOnThread accepts whatever uid is set and would
    // not ask the service for a real one.
    if (auto uid = fdText(archive, "uid"); uid && !uid->empty()) setUid(*uid);
    if (archive["userInfo"].isDictionary()) setUserInformation(archive["userInfo"]);
    if (auto id = fdText(archive, "feedback_id")) setFeedbackId(*id);
    if (auto uuid = fdText(archive, "uuid")) setUuid(*uuid);
    saveFeedbackBaseInfo();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("FedoFeedbackObject");
}

void FDDataManager::migrateWavData() {
    const std::string folder = recordingsDirectory();
    confirmDirectory(folder);
    for (const Value& item : topicAndReplies_) {
        const auto audio = fdText(item, FDFeedbackItem::kAudio);
        if (!audio) continue;
        // Only a voice file of the library's own form is taken over: "<reply id>.wav"
        // under a recordings folder, the reply id being the item's own.
        const std::string name = lastPathComponent(*audio);
        const auto replyId = fdText(item, FDFeedbackItem::kReplyId);
        // For reply id "R1" a path ending in "wav/R1.wav" qualifies, while "tmp/R1.wav" and
        // "wav/R2.wav" do not.
        if (!replyId || !FDFeedbackItem::isSafeFileId(*replyId) || name != *replyId + ".wav" ||
            lastPathComponent(stringByDeletingLastPathComponent(*audio)) != "wav")
            continue;
        const std::string target = folder + "/" + name;
        // The recording is already in its place, and a file cannot be copied onto itself.
        if (target == *audio) continue;
        // With an error code the copy does not throw, so a recording that no longer exists does
        // not stop the ones after it.
        std::error_code ec;
        std::filesystem::copy_file(*audio, target,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

// --- Accessors

std::string FDDataManager::appKey() const {
    // The getters return copies made under the lock, so no caller holds a reference into guarded
    // state. Code here that already holds lock_ uses the members directly; calling an accessor
    // there would lock a second time.
    std::lock_guard g(lock_);
    return appKey_;
}
void FDDataManager::setAppKey(std::string key) {
    std::lock_guard g(lock_);
    appKey_ = std::move(key);
}
std::optional<std::string> FDDataManager::uid() const {
    std::lock_guard g(lock_);
    return uid_;
}
void FDDataManager::setUid(std::optional<std::string> uid) {
    std::lock_guard g(lock_);
    uid_ = std::move(uid);
}
std::optional<std::string> FDDataManager::feedbackId() const {
    std::lock_guard g(lock_);
    return feedbackId_;
}
void FDDataManager::setFeedbackId(std::optional<std::string> id) {
    std::lock_guard g(lock_);
    feedbackId_ = std::move(id);
}
std::optional<std::string> FDDataManager::uuid() const {
    std::lock_guard g(lock_);
    return uuid_;
}
void FDDataManager::setUuid(std::optional<std::string> uuid) {
    std::lock_guard g(lock_);
    uuid_ = std::move(uuid);
}
std::optional<Value> FDDataManager::userInformation() const {
    std::lock_guard g(lock_);
    return userInformation_;
}
void FDDataManager::setUserInformation(std::optional<Value> info) {
    std::lock_guard g(lock_);
    userInformation_ = std::move(info);
}
std::optional<Value> FDDataManager::remarkInfo() const {
    std::lock_guard g(lock_);
    return remarkInfo_;
}
void FDDataManager::setRemarkInfo(std::optional<Value> info) {
    std::lock_guard g(lock_);
    remarkInfo_ = std::move(info);
}

// --- Service

std::string FDDataManager::serviceURL(const char* path) const {
    return FDFeedbackSettings::serviceAddress() + kBasePath + path;
}

Value FDDataManager::baseInfomationForm() {
    Value form = Value::dictionary({
        {"appkey", appKey()},
        {"os", "iOS"},
        {"oid", FDUtil::sharedUDIDString()},
        {"sdk_version", FDUtil::sdkVersionString()},
        {"sdk_type", FDUtil::sdkTypeString()},
        {"protocol_version", FDUtil::protocolVersionString()},
        {"app_version", FDUtil::appVersionString()},
        {"app_version_ext", FDUtil::appShortVersionString()},
        {"device_model", FDUtil::deviceModelString()},
    });
    // The hardware address and the uid are sent only when known. The request that fetches the uid
    // goes through here as well, before there is one.
    if (auto mac = FDUtil::deviceMacAddressString()) form.set("mac", *mac);
    if (auto uid = this->uid()) form.set("uid", *uid);
    return form;
}

// Builds the multipart body of a POST. Only a bad field name makes the whole form fail; a voice or
// photo file that cannot be used just leaves its field out.
std::optional<Data> FDDataManager::parseDictionaryData(const Value& form, std::string* boundary,
                                                       NSError* error) {
    // Each field's part, as it will be written: its header and its bytes.
    struct Part {
        std::string header;
        Data bytes;
    };
    std::vector<Part> parts;
    // Taken from the form as a whole because the voice field can only be checked together with the
    // reply id, which is a field of its own.
    const std::string replyId = form[FDFeedbackItem::kReplyId].stringValue();
    for (const auto& [key, value] : form.asDictionary()) {
        if (!fdFieldNameIsSafe(key)) {
            if (error) *error = fdMakeError("FedoFeedback", 1000, "invalid form field name");
            return std::nullopt;
        }
        if (key == FDFeedbackItem::kAudio) {
            // Only the recordings folder's file of this item's own reply id is read.
            const std::string path = value.stringValue();
            if (!FDFeedbackItem::isSafeFileId(replyId) ||
                path != recordingsDirectory() + "/" + replyId + ".wav")
                continue;
            auto codec = FDVoiceCodecs::codecNamed(FDVoiceCodecs::kOpus);
            const auto wav = dataWithContentsOfFile(path);
            auto opus = codec && wav ? codec->wavToOpus(*wav) : std::nullopt;
            if (!opus) {
                NSLog("Error, opus data is nil");
                continue;
            }
            parts.push_back(
                {"Content-Disposition: form-data; name=\"voice\"; filename=\"temp.opus\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n",
                 std::move(*opus)});
        } else if (key == FDFeedbackItem::kPicId) {
            auto image = imageDataWithName(value.stringValue());
            if (!image) continue;
            parts.push_back(
                {"Content-Disposition: form-data; name=\"pic\"; filename=\"temp.jpeg\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n",
                 std::move(*image)});
        } else {
            // A value of another kind, such as null or an array, is sent as an empty field.
            std::string text;
            if (value.isNumber())
                text = fdNumberText(value);
            else if (value.isDictionary())
                text = FDUtil::JSONFragment(value).value_or("");
            else if (value.isString())
                text = value.asString();
            parts.push_back({"Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n",
                             Data::fromString(text)});
        }
    }

    // A part holding the boundary would end early: such a body gets a boundary of its
    // own, checked against every part as it is written (text, JSON, photo and voice bytes).
    const std::string fixed = *boundary;
    auto heldByAPart = [&parts](const std::string& b) {
        return std::any_of(parts.begin(), parts.end(), [&b](const Part& part) {
            return part.bytes.view().find(b) != std::string_view::npos;
        });
    };
    while (heldByAPart(*boundary)) *boundary = fixed + "-" + SecRandom::bytes(8).hexString();

    const std::string& b = *boundary;
    Data body;
    auto append = [&body](std::string_view text) { body.appendBytes(text.data(), text.size()); };
    for (size_t i = 0; i < parts.size(); ++i) {
        // The line break before a delimiter belongs to the delimiter and not to the part's bytes,
        // and the first delimiter has none. With boundary X, one part gives "--X", its header and
        // bytes, then "--X--" on a line of its own.
        append(i == 0 ? "--" + b + "\r\n" : "\r\n--" + b + "\r\n");
        append(parts[i].header);
        body.appendData(parts[i].bytes);
    }
    append("\r\n--" + b + "--\r\n");
    return body;
}

// Sends one form and waits for the answer, so it must run off the main thread. GET puts the fields
// into the address, other methods into a multipart body.
std::optional<Value> FDDataManager::requestWithUrl(const std::string& url,
                                                   const std::string& method, const Value& params,
                                                   NSError* error) {
    if (appKey().empty()) {
        if (error) *error = fdMakeError("FedoFeedback", -1, "app key is nil");
        return std::nullopt;
    }
    Value form = baseInfomationForm();
    // The caller's fields go in after the common ones and win where both have the same name.
    if (params.isDictionary())
        for (const auto& [key, value] : params.asDictionary()) form.set(key, value);

    std::string address = url;
    std::optional<Data> body;
    std::string boundary = kBoundary;
    if (method == "GET") {
        address += "?" + FDUtil::getAsQueryParams(form);
    } else {
        body = parseDictionaryData(form, &boundary, error);
        if (!body) return std::nullopt;
    }
    auto target = NSURL::URLWithString(address);
    if (!target) {
        if (error) *error = NSError::withDescription(NSURLErrorDomain, -1000, "bad URL");
        return std::nullopt;
    }
    NSMutableURLRequest request(*target);
    request.setHTTPMethod(method);
    if (body) {
        request.setValue("multipart/form-data; charset=utf-8; boundary=" + boundary,
                         "Content-Type");
        request.setHTTPBody(*body);
    }
    std::shared_ptr<const NSURLResponse> response;
    NSError loadError;
    // The HTTP status is not looked at; callers judge the outcome by the "status" inside the JSON
    // reply.
    const auto data = NSURLConnection::sendSynchronousRequest(request, &response, &loadError);
    if (!data) {
        if (error) *error = loadError;
        return std::nullopt;
    }
    // When the bytes cannot be parsed, error is left as it was. That is why postFeedbackReply also
    // checks for an error with an empty domain.
    return FDUtil::JSONValue(data->view());
}

void FDDataManager::synchronousRequestData(const std::string& url, const std::string& method,
                                           const std::optional<Data>& body,
                                           const DataBlock& finishBlock) {
    std::optional<Data> data;
    NSError loadError;
    if (auto target = NSURL::URLWithString(url)) {
        NSMutableURLRequest request(*target);
        request.setHTTPMethod(method);
        if (body) request.setHTTPBody(*body);
        std::shared_ptr<const NSURLResponse> response;
        data = NSURLConnection::sendSynchronousRequest(request, &response, &loadError);
    } else {
        loadError = NSError::withDescription(NSURLErrorDomain, -1000, "bad URL");
    }
    // Called on the calling thread before this method returns, with either data or an error but
    // not both.
    if (finishBlock) finishBlock(data, data ? std::nullopt : std::optional<NSError>(loadError));
}

void FDDataManager::applyFetchedUid(const std::optional<Value>& reply) {
    const Value* uid = reply && reply->isDictionary() ? (*reply)["data"].find("uid") : nullptr;
    // A failed request or a reply without "data.uid" clears the uid in memory, so the next check
    // asks again. stringValue is used here so that a uid sent as a number is accepted too.
    setUid(uid && !uid->isNull() ? std::optional<std::string>(uid->stringValue()) : std::nullopt);
    saveFeedbackBaseInfo();
}

void FDDataManager::fetchUidFromServerOnThread(ReplyBlock block) {
    auto self = shared_from_this();
    DispatchQueue::global()->async([self, block] {
        NSError error;
        auto reply = self->requestWithUrl(
            self->serviceURL("/user/getuid"), "GET",
            Value::dictionary({{"resolution", FDUtil::resolutionString()}}), &error);
        self->applyFetchedUid(reply);
        // This block runs on the background queue, unlike those of the reply methods.
        if (block) block(reply, reply ? std::nullopt : std::optional<NSError>(error));
    });
}

void FDDataManager::checkUidOnThread(CheckBlock block) {
    auto self = shared_from_this();
    DispatchQueue::global()->async([self, block] {
        // One uid request at a time: a check that overlaps another waits, then uses its uid.
        std::lock_guard guard(self->uidFetchLock_);
        if (self->uid()) {
            if (block) block(true, std::nullopt);
            return;
        }
        NSError error;
        auto reply = self->requestWithUrl(
            self->serviceURL("/user/getuid"), "GET",
            Value::dictionary({{"resolution", FDUtil::resolutionString()}}), &error);
        self->applyFetchedUid(reply);
        if (!block) return;
        if (!reply) {
            block(false, fdMakeError("FDFeedback", 100001, "Network error, uid is nil"));
        } else if (fdStatus(*reply) != 200) {
            // The service's own status becomes the error's code, so the receiver can tell a
            // refusal from a network failure, which has 100001.
            block(false,
                  fdMakeError("FDFeedback", fdStatus(*reply), (*reply)["error_msg"].stringValue()));
        } else if (!self->uid()) {
            // Without "data.uid" nothing can be sent in the device's name.
            block(false, fdMakeError("FDFeedback", 100001, "Network error, uid is nil"));
        } else {
            block(true, std::nullopt);
        }
    });
}

void FDDataManager::updateUserInfo(const std::optional<Value>& contact, ReplyBlock block) {
    // Without a contact nothing is sent, and the block is not called either.
    if (!contact) return;
    auto self = shared_from_this();
    const Value info = *contact;
    DispatchQueue::global()->async([self, info, block] {
        Value params = Value::dictionary({{"userinfo", FDUtil::JSONFragment(info).value_or("")}});
        if (auto uid = self->uid()) params.set("uid", *uid);
        NSError error;
        auto reply = self->requestWithUrl(self->serviceURL("/user/update"), "POST", params, &error);
        std::optional<NSError> failure;
        if (!reply)
            failure = error;
        else if (fdStatus(*reply) != 200)
            failure =
                fdMakeError("FDFeedback", fdStatus(*reply), (*reply)["error_msg"].stringValue());
        {
            // The braces release the lock before the result is passed on. The failure mark is set
            // in memory only, and only if there is user information to carry it.
            std::lock_guard guard(self->lock_);
            if (self->userInformation_)
                self->userInformation_->set("is_failed", failure.has_value());
        }
        DispatchQueue::main()->async([block, reply, failure] {
            if (block) block(reply, failure);
        });
    });
}

void FDDataManager::fetchFeedbackReply(ReplyBlock block) {
    const auto id = feedbackId();
    if (!id || id->empty()) {
        // The block is called later on the main queue in this case too, so callers can rely on it
        // not running before this method returns.
        DispatchQueue::main()->async([block] {
            if (block)
                block(std::nullopt,
                      fdMakeError("FedoFeedback", 1000, "no feedback id found, ignored"));
        });
        return;
    }
    // Cleared before the request, so a failed fetch does not leave the previous fetch's replies
    // standing as new.
    theNewReplies_.clear();
    std::optional<Value> since = getDataForKey(kFDLastTimeGet);
    if (!since) {
        // Without a stored mark, the latest item that was really sent gives the time to ask from.
        // Failed items are skipped because the service has not confirmed them. If none is left,
        // "updated_at" is omitted.
        for (auto it = topicAndReplies_.rbegin(); it != topicAndReplies_.rend(); ++it) {
            if (FDFeedbackItem::isFailed(*it)) continue;
            if (const Value* created = it->find(FDFeedbackItem::kCreatedAt)) {
                since = *created;
                break;
            }
        }
    }
    Value params = Value::dictionary({{"feedback_id", *id}});
    if (since) params.set("updated_at", *since);
    auto self = shared_from_this();
    DispatchQueue::global()->async([self, params, block] {
        NSError error;
        auto reply =
            self->requestWithUrl(self->serviceURL("/feedback/reply/show"), "GET", params, &error);
        DispatchQueue::main()->async([self, reply, error, block] {
            std::optional<NSError> failure;
            if (!reply)
                failure = error;
            else if (!reply->isDictionary())
                failure = fdMakeError("FedoFeedback", 1000, "response Data is nil");
            else if (fdStatus(*reply) != 200)
                failure = fdReplyError(*reply);
            else
                self->mergeReplies((*reply)["data"]["result"]);
            if (block) block(reply, failure);
        });
    });
}

// The caller is expected to have put the item into the list already: on failure it is looked up
// there by its reply id and marked, and on success it gets the service's time.
void FDDataManager::postFeedbackReply(const Value& fields, ReplyBlock block) {
    auto self = shared_from_this();
    checkUidOnThread([self, fields, block](bool ok, std::optional<NSError> checkError) {
        if (!ok) {
            // The check answers on a background queue, while the item list is changed on the main
            // queue.
            DispatchQueue::main()->async([self, fields, checkError, block] {
                self->markPostedItemFailed(fields);
                if (block) block(std::nullopt, checkError);
            });
            return;
        }
        if (self->appKey().empty()) {
            DispatchQueue::main()->async([block] {
                if (block)
                    block(std::nullopt, fdMakeError("FedoFeedback", 1000, "app key is nil."));
            });
            return;
        }
        // The first post opens a conversation. parseFeedbackPostResult stores the id it brings
        // back, and from then on posts are sent as replies.
        const char* path = self->feedbackId() ? "/feedback/reply/new" : "/feedback/new";
        NSError error;
        auto reply = self->requestWithUrl(self->serviceURL(path), "POST", fields, &error);
        DispatchQueue::main()->async([self, fields, reply, error, block] {
            std::optional<NSError> failure;
            if (!reply || !reply->isDictionary()) {
                // No reply, or one that is no JSON object, counts as none.
                failure = !reply && !error.domain.empty()
                              ? error
                              : fdMakeError("FedoFeedback", 1000, "response Data is nil");
                // The item is marked before the block runs, so a screen that reloads in the block
                // already shows it as failed.
                self->markPostedItemFailed(fields);
            } else {
                NSError parseError;
                if (!self->parseFeedbackPostResult(*reply, &parseError)) {
                    failure = parseError;
                    self->markPostedItemFailed(fields);
                }
            }
            if (block) block(reply, failure);
        });
    });
}

// Applies the answer to a post and returns false only when its status is not 200. An accepted post
// without an id, a matching item or a time still counts as a success and leaves the items
// unchanged.
bool FDDataManager::parseFeedbackPostResult(const Value& reply, NSError* error) {
    if (fdStatus(reply) != 200) {
        if (error) *error = fdReplyError(reply);
        return false;
    }
    const Value& data = reply["data"];
    const Value* idValue = data.find("feedback_id");
    if (!idValue || idValue->isNull()) return true;
    const std::string id = idValue->stringValue();
    std::optional<size_t> target;
    // An id beginning with "C" is kept as the conversation's id and says nothing about the item,
    // so the last item is taken as the posted one. Another id is searched for among the reply ids.
    if (id.starts_with("C")) {
        setFeedbackId(id);
        saveFeedbackBaseInfo();
        if (!topicAndReplies_.empty()) target = topicAndReplies_.size() - 1;
    } else {
        for (size_t i = 0; i < topicAndReplies_.size(); ++i) {
            if (topicAndReplies_[i][FDFeedbackItem::kReplyId].stringValue() == id) {
                target = i;
                break;
            }
        }
    }
    if (!target) return true;
    const Value* created = data.find("created_at");
    if (!created) return true;  // without the service's time the item stays as it is
    // The item is copied before the erase, which destroys the original. It then goes to the end of
    // the list with the service's time: of a, b, c with b confirmed, the order becomes a, c, b.
    Value copy = topicAndReplies_[*target];
    copy.set(FDFeedbackItem::kIsFailed, false);
    copy.set(FDFeedbackItem::kCreatedAt, *created);
    topicAndReplies_.erase(topicAndReplies_.begin() + std::ptrdiff_t(*target));
    topicAndReplies_.push_back(std::move(copy));
    saveFeedbackContent();
    return true;
}
