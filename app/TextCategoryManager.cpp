/*
 * Holds the list of card categories and answers lookups by position and by id. The list is filled
 * from the server switch or the built-in tags, on first use through categories() and again on each
 * switch notification. Static lookups go through the shared instance: those by position may create
 * and fill it, while those by id only read what is there. Pointers and references into the list
 * hold only until the next rebuild, so the public static lookups return copies.
 */
#include "app/TextCategoryManager.h"

#include <cmath>
#include <mutex>

#include "app/AccountManager.h"
#include "app/CMDManager.h"
#include "app/User.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"

namespace {

// The instance and the device generation it was made for. The lock covers these two fields, not
// the category list inside the manager.
struct Shared {
    std::mutex lock;
    std::shared_ptr<TextCategoryManager> manager;
    uint64_t generation = 0;
};

Shared& shared() {
    static Shared* s = new Shared();  // lives for the process
    return *s;
}

// Ids are doubles, so equality is a distance: 2.0005 matches 2, while 2.01 does not.
bool sameId(double a, double b) { return std::fabs(a - b) < TextCategoryManager::kIdTolerance; }

}  // namespace

std::shared_ptr<TextCategoryManager> TextCategoryManager::sharedTextCategoryManager() {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    const uint64_t generation = DeviceFolder::generation();
    // A changed generation replaces the manager, so categories loaded for an earlier run are not
    // carried over.
    if (!s.manager || s.generation != generation) {
        auto manager = std::make_shared<TextCategoryManager>();
        // Registered here and not in the constructor, because no shared_ptr owns the object yet
        // while it is being constructed.
        NSNotificationCenter::defaultCenter()->addObserver(
            manager, &TextCategoryManager::onCMDHasGotNewValue,
            CMDManager::kCMDHasGotNewValueNotification);
        s.manager = std::move(manager);
        s.generation = generation;
    }
    return s.manager;
}

std::shared_ptr<TextCategoryManager> TextCategoryManager::existingShared() {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    // A manager left from an earlier generation counts as absent, and unlike
    // sharedTextCategoryManager nothing is made in its place.
    return s.generation == DeviceFolder::generation() ? s.manager : nullptr;
}

TextCategoryManager::TextCategoryManager() = default;

TextCategoryManager::~TextCategoryManager() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

const std::vector<VeskTag>& TextCategoryManager::categories() {
    if (categories_.empty()) getNewestCategories();
    return categories_;
}

const std::vector<VeskTag>& TextCategoryManager::getNewestCategories() {
    const Value tags =
        CMDManager::sharedManager()->arrayValueForCMD(CMDManager::kVeskTag, getDefaultTagArray());
    // Clearing drops every tag, so references and pointers taken from the list earlier must not be
    // used after this.
    categories_.clear();
    for (const Value& dictionary : tags.asArray()) {
        if (!dictionary.isDictionary()) continue;
        VeskTag tag;
        tag.initWithDic(dictionary);
        categories_.push_back(std::move(tag));
    }
    return categories_;
}

void TextCategoryManager::onCMDHasGotNewValue(const NSNotification&) { getNewestCategories(); }

std::vector<VeskTag> TextCategoryManager::publicCategories() const {
    std::vector<VeskTag> result;
    for (const VeskTag& tag : categories_)
        if (tag.tagType == 0) result.push_back(tag);
    return result;
}

std::vector<VeskTag> TextCategoryManager::myCommercialCategories() const {
    const std::vector<double>& granted =
        AccountManager::sharedAccountManager()->mySelf()->commercialTags;
    std::vector<VeskTag> result;
    // The outer loop runs over the list, so the result keeps the server's order: with tags 5 and 7
    // listed and 7, 5 granted, it gives 5, 7.
    for (const VeskTag& tag : categories_) {
        if (tag.tagType != 1) continue;
        for (double id : granted)
            if (sameId(id, tag.tagId)) result.push_back(tag);
    }
    return result;
}

const Value& TextCategoryManager::getDefaultTagArray() {
    static const Value* tags = new Value(Value::array({
        VeskTag(0, "文字", 0).toDictionary(),
        VeskTag(1, "语录", 0).toDictionary(),
        VeskTag(2, "歌词", 0).toDictionary(),
        VeskTag(3, "电影", 0).toDictionary(),
    }));
    return *tags;
}

// The pointer leads into the shared list, so callers copy what they need at once and don't keep
// it.
const VeskTag* TextCategoryManager::clampedTag(int32_t index) {
    const std::vector<VeskTag>& list = sharedTextCategoryManager()->categories();
    if (list.empty()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return &list.front();
    return &list[static_cast<size_t>(index)];
}

std::string TextCategoryManager::getCategoryNameByIndex(int32_t index) {
    const VeskTag* tag = clampedTag(index);
    return tag ? tag->tagName : std::string();
}

std::optional<VeskTag> TextCategoryManager::getTagByIndex(int32_t index) {
    const VeskTag* tag = clampedTag(index);
    return tag ? std::optional<VeskTag>(*tag) : std::nullopt;
}

std::string TextCategoryManager::getCategoryIdByIndex(int32_t index) {
    const std::vector<VeskTag>& list = sharedTextCategoryManager()->categories();
    // No clamping to the first tag here: with four categories, index 4 gives "0", whereas
    // getTagByIndex(4) gives the first tag.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return "0";
    return NSString::format("%f", list[static_cast<size_t>(index)].tagId);
}

const VeskTag* TextCategoryManager::tagWithId(double id) const {
    for (const VeskTag& tag : categories_)
        if (sameId(tag.tagId, id)) return &tag;
    return nullptr;
}

std::optional<std::string> TextCategoryManager::getCategoryNameById(double id) {
    // The local shared_ptr keeps the manager alive while the tag pointer into its list is read and
    // copied.
    auto manager = existingShared();
    const VeskTag* tag = manager ? manager->tagWithId(id) : nullptr;
    return tag ? std::optional<std::string>(tag->tagName) : std::nullopt;
}

std::optional<VeskTag> TextCategoryManager::getTagById(double id) {
    auto manager = existingShared();
    const VeskTag* tag = manager ? manager->tagWithId(id) : nullptr;
    return tag ? std::optional<VeskTag>(*tag) : std::nullopt;
}
