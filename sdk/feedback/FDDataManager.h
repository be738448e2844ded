#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class DispatchQueue;
class UIImage;

// The feedback library's client of the feedback service and holder of its stored state.
//
// Storage, under Documents/"fedort": "fb_content.plist" (the thread and the replies of the
// last fetch), "fb_base.plist" (uid, contact details, feedback id, device uuid, remark
// information), "reported_media/<id>" photos (JPEG 0.9) with "reported_media/thumb<id>"
// thumbnails (PNG, 50 pixels high) and "reported_media/wav/<reply id>.wav" voice messages;
// the user-defaults dictionary "fedort" holds "fdlasttimeget". Ids become file names only
// when they are 1 to 64 letters, digits, "-" and "_" (FDFeedbackItem::isSafeFileId);
// others name no file, so nothing a reply or a stored item says reaches outside the folder.
//
// Service: HTTP requests to FDFeedbackSettings' address + "/api/v2" + path, sent
// synchronously on a global background queue; replies are JSON objects whose "status" is
// 200 on success. Every request carries the base form (app key, device facts, "uid" when
// known): in a GET's query, in a POST's multipart body.
//
// Threads: the thread and the new-replies list are read and changed on the main thread
// only; background steps hand their changes over to it. The base information (app key,
// uid, feedback id, uuid, contact details, remark information) is kept under a lock and may
// be read anywhere. Saves are written in order on one serial queue from snapshots taken
// when they are asked for. One uid request runs at a time; an overlapping check waits for
// it and uses its answer.
class FDDataManager : public std::enable_shared_from_this<FDDataManager> {
public:
    using ReplyBlock =
        std::function<void(std::optional<Value> reply, std::optional<NSError> error)>;
    using CheckBlock = std::function<void(bool ok, std::optional<NSError> error)>;

    static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
    static constexpr const char* kBasePath = "/api/v2";

    // The shared instance of the device: made (and the stored state loaded) on first use.
    static std::shared_ptr<FDDataManager> sharedInstance();

    // --- Paths
    static std::string fedoRootDirectory();
    static std::string imageDirectory();
    static std::string recordingsDirectory();
    static std::string feedbackContentPath();
    static std::string feedbackBaseInfoPath();
    void checkFedoDirectory();
    // Creates the folder with its parents; a failure logs "create directory error - ...".
    static void confirmDirectory(const std::string& path);

    // --- Stored state
    void readFeedbackData();
    // Main thread.
    void saveFeedbackContent();
    void saveFeedbackBaseInfo();
    // Runs after every save asked for before it has been written (main thread; tests).
    void waitForSaves();
    // One value of the user-defaults dictionary "fedort".
    void saveData(const Value& value, const std::string& key);
    std::optional<Value> getDataForKey(const std::string& key);

    // Photos: turned upright and scaled to the screen on a background queue, stored under
    // a new id, which the block gets on the main thread (empty when nothing was stored).
    void handleImageData(std::shared_ptr<UIImage> image, std::function<void(std::string id)> block);
    bool saveImage(const std::shared_ptr<UIImage>& image, const std::string& id, bool toPng);
    bool savethumbImage(const std::shared_ptr<UIImage>& image, const std::string& id);
    static bool checkImageSizeOutOfBounds(const std::shared_ptr<UIImage>& image);
    std::optional<Data> imageDataWithName(const std::string& id) const;
    std::shared_ptr<UIImage> thumbImageWithName(const std::string& id) const;

    // Main thread: the item a post sent marked failed, and saved: the item with the post's
    // "reply_id" (none when it has left the thread), or the last item for a post without one.
    // Found by its id, since replies merged while the post was in flight sort after it.
    void markPostedItemFailed(const Value& postedFields);
    // Main thread: developer replies of a fetch merged into the thread.
    void mergeReplies(const Value& result);

    // Older storage, taken over once.
    void upgradeOldData();
    void migrateDataBefore2_3(const Value& archive);
    void migrateWavData();

    // --- Service
    std::optional<Value> requestWithUrl(const std::string& url, const std::string& method,
                                        const Value& params, NSError* error);
    Value baseInfomationForm();
    // The multipart body of the form. A field name holding CR, LF or '"' cannot be written:
    // nullopt with error 1000. When a value holds the boundary, *boundary gets a random
    // suffix for this body.
    std::optional<Data> parseDictionaryData(const Value& form, std::string* boundary,
                                            NSError* error);
    void checkUidOnThread(CheckBlock block);
    void fetchUidFromServerOnThread(ReplyBlock block);
    void updateUserInfo(const std::optional<Value>& contact, ReplyBlock block);
    void fetchFeedbackReply(ReplyBlock block);
    void postFeedbackReply(const Value& fields, ReplyBlock block);
    // Main thread: applies a post's reply to the thread; false with the error for a status
    // other than 200.
    bool parseFeedbackPostResult(const Value& reply, NSError* error);
    // Sends the bytes (none for no body) to the URL with the method and nothing else (no
    // form, no headers), then hands the reply's body, or the failure, to the block.
    // Runs on the calling thread, any thread, the main one included: the kit's URL loader
    // carries the exchange on its own thread while the caller waits, and no run loop is
    // needed for it, so nothing can wait on the caller; the block runs on the calling
    // thread before this returns. Nothing in the library calls it.
    using DataBlock = std::function<void(std::optional<Data> data, std::optional<NSError> error)>;
    static void synchronousRequestData(const std::string& url, const std::string& method,
                                       const std::optional<Data>& body,
                                       const DataBlock& finishBlock);
    // A log line of the library's that writes nothing.
    template <class... Args>
    static void ULog(const char* /*format*/, Args&&... /*args*/) {}

    // --- Accessors (base information: any thread; the lists: main thread)
    std::string appKey() const;
    void setAppKey(std::string key);
    std::optional<std::string> uid() const;
    void setUid(std::optional<std::string> uid);
    std::optional<std::string> feedbackId() const;
    void setFeedbackId(std::optional<std::string> id);
    std::optional<std::string> uuid() const;
    void setUuid(std::optional<std::string> uuid);
    std::optional<Value> userInformation() const;
    void setUserInformation(std::optional<Value> info);
    std::optional<Value> remarkInfo() const;
    void setRemarkInfo(std::optional<Value> info);
    const Value::Array& topicAndReplies() const { return topicAndReplies_; }
    Value::Array& mutableTopicAndReplies() { return topicAndReplies_; }
    const Value::Array& theNewReplies() const { return theNewReplies_; }
    void setTheNewReplies(Value::Array replies) { theNewReplies_ = std::move(replies); }

    FDDataManager();

private:
    std::string serviceURL(const char* path) const;
    void applyFetchedUid(const std::optional<Value>& reply);

    mutable std::mutex lock_;  // the base information
    std::string appKey_;
    std::optional<std::string> uid_, feedbackId_, uuid_;
    std::optional<Value> userInformation_, remarkInfo_;

    Value::Array topicAndReplies_, theNewReplies_;
    Value maintainUniqueMessage_ = Value::emptyDictionary();

    std::mutex uidFetchLock_;  // one uid request at a time
    std::shared_ptr<DispatchQueue> saveQueue_;
};
