#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/VeskTag.h"
#include "platform/foundation/NSNotification.h"
#include "platform/foundation/Value.h"

// The card categories: public ones anybody may choose (lyrics, films) and commercial ones only
// some users may use. The list comes from the server-driven switch "CMD_VeskTag"
// (CMDManager), with four built-in categories as the fallback, and is built again from
// scratch whenever new switches arrive (CMDManager::kCMDHasGotNewValueNotification).
// Ids compare with a tolerance of kIdTolerance.
//
// Lookups by position (tab bars, pickers) make the shared instance when needed and fill an
// empty list first. Lookups by id (a card's category number) read the shared instance's list
// as it stands: before the shared instance exists, or while its list is empty, they find
// nothing.
//
// Lifetime: one shared instance per run of the app (a new device generation makes it again).
// It observes the switches' notification for as long as it lives.
// Thread: main thread only, no lock (the rebuild runs where the notification is posted: the
// main queue, where server replies arrive).
class TextCategoryManager : public std::enable_shared_from_this<TextCategoryManager> {
public:
    static constexpr double kIdTolerance = 0.001;

    static std::shared_ptr<TextCategoryManager> sharedTextCategoryManager();

    // An empty list; use sharedTextCategoryManager() (a manager made directly observes
    // nothing).
    TextCategoryManager();
    ~TextCategoryManager();
    TextCategoryManager(const TextCategoryManager&) = delete;
    TextCategoryManager& operator=(const TextCategoryManager&) = delete;

    // The categories in the server's order; an empty list is rebuilt first.
    const std::vector<VeskTag>& categories();
    // Rebuilds the list: CMDManager::arrayValueForCMD("CMD_VeskTag", getDefaultTagArray())
    // (which stores the default when the server never sent one), one tag per dictionary in
    // order (other elements are skipped).
    const std::vector<VeskTag>& getNewestCategories();
    // The observer of CMDManager::kCMDHasGotNewValueNotification: getNewestCategories.
    void onCMDHasGotNewValue(const NSNotification& notification);

    // The tags of the list with tagType 0, in order. An empty list is not rebuilt here.
    std::vector<VeskTag> publicCategories() const;
    // The tags of the list with tagType 1 that the signed-in user may use: for each such tag
    // in order, once for every entry of the user's commercialTags that matches its id (a tag
    // granted twice comes twice).
    std::vector<VeskTag> myCommercialCategories() const;

    // The four built-in categories as tag dictionaries (VeskTag::toDictionary): 0 "文字",
    // 1 "语录", 2 "歌词", 3 "电影", all public. Made once.
    static const Value& getDefaultTagArray();

    // By position in the shared instance's list: the tag there, or the first tag when the
    // index is negative or past the end. On an empty list: an empty name and no tag.
    static std::string getCategoryNameByIndex(int32_t index);
    static std::optional<VeskTag> getTagByIndex(int32_t index);
    // The tag's id as "%f" ("2.000000") for an index within the list, otherwise "0": what
    // screens send as "category" (or "commercialtag" for a commercial tag).
    static std::string getCategoryIdByIndex(int32_t index);
    // The first tag whose id differs from id by less than kIdTolerance, and its name.
    static std::optional<std::string> getCategoryNameById(double id);
    static std::optional<VeskTag> getTagById(double id);

private:
    // The shared instance of this run when it has been made, else nullptr.
    static std::shared_ptr<TextCategoryManager> existingShared();
    // The tag at index, or the first one when out of range; nullptr on an empty list.
    static const VeskTag* clampedTag(int32_t index);
    const VeskTag* tagWithId(double id) const;

    std::vector<VeskTag> categories_;
};
