// Feeds arbitrary bytes to the app's server-JSON path: the text is read as the stores read it,
// and every model fills itself from the result and from each nested value. Filling must never
// fail, and a dictionary that was read must always filter down to writable JSON. A card also
// builds what the card views and the composer ask of it, and the text read as a card template
// must format to a string that reads back to the same template.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/Book.h"
#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/QVJsonKit.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "app/VeskTag.h"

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
}

void templateRoundTrip(std::string_view text) {
    auto layout = TextCardLayoutType::textCardLayoutWithString(text);
    auto again = TextCardLayoutType::textCardLayoutWithString(layout->formatedString());
    if (again->formatedString() != layout->formatedString()) std::abort();
}

}  // namespace

// Leaks that are not ours: fontconfig loses a few blocks while it parses its configuration
// (the cards' display strings load fonts).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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
    return 0;
}
