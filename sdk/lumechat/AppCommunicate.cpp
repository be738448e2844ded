/*
 * Moves messages through pasteboards as a property list keyed by app id, held in the bytes of one
 * item. Writers merge or wrap a message dictionary and encode it through putContentDictionary;
 * readers decode the item, pick out an entry and leave the item emptied or rewritten without it.
 * The message functions choose the path by isiOS7plus(): the named pair, where file bytes have a
 * slot of their own, or the general pasteboard, where they sit inside the entry. The class keeps
 * no state itself, so a second read of a consumed message finds nothing.
 */
#include "sdk/lumechat/AppCommunicate.h"

#include "platform/device/UIPasteboard.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LumechatApiUtil.h"

namespace {

// A named pasteboard for reading: never made here.
std::shared_ptr<UIPasteboard> existingPasteboard(const std::string& name) {
    return UIPasteboard::pasteboardWithName(name, false);
}

std::shared_ptr<UIPasteboard> persistentPasteboard(const std::string& name) {
    auto board = UIPasteboard::pasteboardWithName(name, true);
    if (board) board->setPersistent(true);
    return board;
}

// The bytes under "content"; none when there are none or they are empty.
std::optional<Data> contentBytes(const UIPasteboard& board) {
    // Treating empty bytes as none is what lets emptyContent serve as removal: an emptied item
    // reads like one never written.
    auto bytes = board.dataForPasteboardType(AppCommunicate::kContentType);
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

bool emptyContent(UIPasteboard& board) {
    return board.setData(Data(), AppCommunicate::kContentType);
}

// The dictionary under "content", the item emptied once it decodes; none when there is
// nothing, it does not decode (left as it is), or it is no dictionary (emptied).
std::optional<Value> takeContentDictionary(const std::shared_ptr<UIPasteboard>& board) {
    if (!board) return std::nullopt;
    const auto bytes = contentBytes(*board);
    if (!bytes) return std::nullopt;
    auto plist = LumechatApiUtil::propertyListFromData(*bytes);
    if (!plist) return std::nullopt;
    emptyContent(*board);
    if (!plist->isDictionary()) return std::nullopt;
    return plist;
}

// Encodes the dictionary and sets it as the pasteboard's only item; an empty dictionary
// empties the item.
bool putContentDictionary(const std::shared_ptr<UIPasteboard>& board, const Value& dictionary) {
    if (!board) return false;
    // Reached when propertyListForAppID takes out the last entry; the item then reads as nothing
    // instead of as an encoded empty dictionary.
    if (dictionary.size() == 0) return emptyContent(*board);
    auto bytes = LumechatApiUtil::dataFromPropertyList(dictionary);
    return bytes && board->setData(std::move(*bytes), AppCommunicate::kContentType);
}

// The message dictionary stored for the app id in a decoded pasteboard dictionary.
std::optional<Value> messageEntry(const Value& all, std::string_view appID) {
    // Answers a copy, so the entry outlives the dictionary it was found in.
    const Value* entry = all.find(appID);
    if (!entry || !entry->isDictionary()) return std::nullopt;
    return *entry;
}

std::optional<Data> entryFileData(const Value& entry) {
    const Value* bytes = entry.find("fileData");
    return bytes && bytes->isData() ? std::optional<Data>(bytes->asData()) : std::nullopt;
}

}  // namespace

std::shared_ptr<UIPasteboard> AppCommunicate::getDataPasteboard() {
    return persistentPasteboard(getDataPasteboardName());
}

std::shared_ptr<UIPasteboard> AppCommunicate::getFilePasteboard() {
    return persistentPasteboard(getFilePasteboardName());
}

std::shared_ptr<UIPasteboard> AppCommunicate::getDataPasteboardForiOS7Plus() {
    return UIPasteboard::generalPasteboard();
}

std::optional<Value> AppCommunicate::propertyListForAllApp() {
    return takeContentDictionary(existingPasteboard(getDataPasteboardName()));
}

std::optional<Value> AppCommunicate::propertyListForAllAppForiOS7Plus() {
    return takeContentDictionary(getDataPasteboardForiOS7Plus());
}

std::optional<Value> AppCommunicate::propertyListForAppID(std::string_view appID) {
    if (appID.empty()) return std::nullopt;
    // Only this app id's entry leaves the pasteboard: the messages waiting for other
    // apps that share it are written back.
    const auto board = existingPasteboard(getDataPasteboardName());
    const auto bytes = board ? contentBytes(*board) : std::nullopt;
    if (!bytes) return std::nullopt;
    auto all = LumechatApiUtil::propertyListFromData(*bytes);
    if (!all) return std::nullopt;
    if (!all->isDictionary()) {
        emptyContent(*board);
        return std::nullopt;
    }
    // An unknown app id returns before any write. With {"a": message, "b": "text"}, asking for "c"
    // changes nothing, while asking for "b" gives none but still removes it, leaving "a".
    if (!all->find(appID)) return std::nullopt;
    // The copy has to be taken before remove, which destroys the value inside the dictionary.
    auto entry = messageEntry(*all, appID);
    all->mutableDictionary().remove(appID);
    putContentDictionary(board, *all);
    return entry;
}

std::optional<Value> AppCommunicate::propertyListForAppIDForiOS7Plus(std::string_view appID) {
    if (appID.empty()) return std::nullopt;
    // The whole item is consumed before the lookup, so an entry under another app id goes with it.
    const auto all = propertyListForAllAppForiOS7Plus();
    return all ? messageEntry(*all, appID) : std::nullopt;
}

bool AppCommunicate::setPropertyList(const Value& propertyList, std::string_view appID) {
    if (appID.empty() || !propertyList.isDictionary()) return false;
    const auto board = getDataPasteboard();
    if (!board) return false;
    // Messages for other apps stay; one for the same app id is replaced.
    Value all = Value::emptyDictionary();
    // Content that does not decode, or is no dictionary, leaves the new dictionary empty and is
    // overwritten below.
    if (const auto bytes = contentBytes(*board)) {
        auto current = LumechatApiUtil::propertyListFromData(*bytes);
        if (current && current->isDictionary()) all = std::move(*current);
    }
    all.set(std::string(appID), propertyList);
    return putContentDictionary(board, all);
}

bool AppCommunicate::setPropertyListForiOS7Plus(const Value& propertyList, std::string_view appID) {
    if (appID.empty() || !propertyList.isDictionary()) return false;
    Value all = Value::emptyDictionary();
    all.set(std::string(appID), propertyList);
    return putContentDictionary(getDataPasteboardForiOS7Plus(), all);
}

bool AppCommunicate::setFileData(const std::optional<Data>& data, std::string_view appID) {
    if (appID.empty()) return false;
    const auto board = getFilePasteboard();
    // Writing empty bytes for a message without data clears what an earlier message left in the
    // slot; otherwise the reader would attach those bytes to this one.
    return board && board->setData(data.value_or(Data()), kContentType);
}

std::optional<Data> AppCommunicate::fileDataForAppID(std::string_view /*appID*/) {
    const auto board = existingPasteboard(getFilePasteboardName());
    if (!board) return std::nullopt;
    auto bytes = contentBytes(*board);
    if (bytes) emptyContent(*board);
    return bytes;
}

bool AppCommunicate::setAppCommunicateData(const AppCommunicateData& data, std::string_view appID) {
    if (LumechatApiUtil::isiOS7plus()) return setAppCommunicateDataForiOS7Plus(data, appID);
    if (!data.propertList || appID.empty()) return false;
    // The file slot is written only once the dictionary has been stored, so a refused dictionary
    // leaves the slot as it was.
    return setPropertyList(Value(*data.propertList), appID) && setFileData(data.fileData, appID);
}

bool AppCommunicate::setAppCommunicateDataForiOS7Plus(const AppCommunicateData& data,
                                                      std::string_view appID) {
    if (!data.propertList || appID.empty()) return false;
    return setPropertyListForiOS7Plus(Value(*data.propertList), appID);
}

std::shared_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppID(
    std::string_view appID) {
    if (LumechatApiUtil::isiOS7plus()) return appCommunicateDataForAppIDForiOS7Plus(appID);
    // The entry is taken first: without one the file slot is neither read nor emptied.
    const auto entry = propertyListForAppID(appID);
    if (!entry) return nullptr;
    auto message = AppCommunicateData::initWithPropertList(*entry);
    message->fileData = fileDataForAppID(appID);
    return message;
}

std::shared_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppIDForiOS7Plus(
    std::string_view appID) {
    const auto entry = propertyListForAppIDForiOS7Plus(appID);
    if (!entry) return nullptr;
    auto message = AppCommunicateData::initWithPropertList(*entry);
    // initWithPropertList does not fill fileData, so the bytes must be lifted out of the entry
    // here for mediaMessage and mediaInternalMessage to see them.
    message->fileData = entryFileData(*entry);
    return message;
}
