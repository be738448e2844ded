// Feeds arbitrary bytes to the app's server-JSON path: the text is read as the stores read it,
// and every model fills itself from the result and from each nested value. Filling must never
// fail, and a dictionary that was read must always filter down to writable JSON. A card also
// builds what the card views and the composer ask of it, and the text read as a card template
// must format to a string that reads back to the same template. The switches take the value
// as the server's update (written to their file in a scratch device folder and read back),
// the categories are rebuilt from it, and a splash entry made from it must survive its own
// dictionary form.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/QVFileSystem.h"
#include "app/QVJsonKit.h"
#include "app/SplashItem.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "app/VeskTag.h"
#include "platform/foundation/DeviceFolder.h"

namespace {

void fillEveryModel(const Value& value) {
    User user;
    user.initWithDictionary(value);
    (void)user.thirdPartyLoginParams();
    Book book;
    book.fillDataWithDictionary(value);
    TextCard card;
    card.fillDataWithDictionary(value, true);
    (void)card.attributedContent();
    (void)card.attributedTitle();
    (void)card.attributedFromStringInVertical(true);
    (void)card.parametersForNewTextCard();
    (void)card.getTagStrings();
    (void)card.getCreatorInfoStrings();
    Notice notice;
    notice.fillDataWithDictionary(value);
    VeskComment comment;
    comment.initDataWithDictionary(value);
    VeskTag tag;
    tag.initWithDic(value);
    CollectionRecord record;
    record.initWithDictionary(value);
    if (auto splash = SplashItem::initFromDic(value)) {
        auto again = SplashItem::initFromDic(splash->toDic());
        if (!again || again->toDic() != splash->toDic()) std::abort();
    }
}

// The server's switches update, then what reads them: the categories.
void updateSwitches(const Value& value) {
    // Each run starts from no switch file, so a finding replays on its own.
    std::filesystem::remove(QVFileSystem::filePathInDoc(CMDManager::kFileName));
    DeviceFolder::resetSharedInstances();
    auto switches = CMDManager::sharedManager();
    switches->updateWithDic(value);
    auto categories = TextCategoryManager::sharedTextCategoryManager();
    for (const VeskTag& tag : categories->getNewestCategories()) (void)tag;
    (void)categories->publicCategories();
    (void)categories->myCommercialCategories();
    (void)TextCategoryManager::getCategoryIdByIndex(1);
    DeviceFolder::resetSharedInstances();  // the next run reads the file written here
    (void)CMDManager::sharedManager()->integerValueForCMD(CMDManager::kShowVozo, 1);
}

std::string appModelScratch;

void templateRoundTrip(std::string_view text) {
    auto layout = TextCardLayoutType::textCardLayoutWithString(text);
    auto again = TextCardLayoutType::textCardLayoutWithString(layout->formatedString());
    if (again->formatedString() != layout->formatedString()) std::abort();
}

}  // namespace

// Leaks that are not ours: fontconfig loses a few blocks while it parses its configuration
// (the cards' display strings load fonts).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/vesk-fuzz-models-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    appModelScratch = folder;
    DeviceFolder::setPath(appModelScratch);
    std::atexit([] { std::filesystem::remove_all(appModelScratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    templateRoundTrip(text);
    VeskTag tag;
    tag.initWithJson(text);
    auto value = QVJsonKit::jsonStringToDictionary(text);
    if (!value) return 0;
    fillEveryModel(*value);
    for (const auto& [key, nested] : value->asDictionary()) fillEveryModel(nested);
    for (const Value& nested : value->asArray()) fillEveryModel(nested);
    if (value->isDictionary() && !QVJsonKit::dictionaryToJsonString(*value)) std::abort();
    updateSwitches(*value);
    return 0;
}
