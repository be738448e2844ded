// Feeds arbitrary pasteboard items to the Vozo library's reading of transfer objects
// (pasteboards are written by any app on the device), on a system with named pasteboards
// and on one with the general pasteboard only.
//
// Input: a first byte choosing the system, then a property list. An array of
// dictionaries becomes the items: data values stay raw bytes, every other value is
// written as a keyed archive of itself, as the Vozo app writes its items. Anything else
// becomes one "transferObject" item of raw bytes. The objects read under the id "F",
// and every dictionary found, are mapped, checked and written back: nothing may crash,
// and every object made must be of one of the library's own classes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzDevices.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "sdk/vozo/VZBaseMediaObject.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZOrderObject.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"

namespace {

// The object must be of a class of the library's table, in its own direction.
void checkTransferObject(const std::shared_ptr<VZDataTransferObject>& object) {
    if (!object) return;
    if (!VZTransferClass::named(object->className(), object->transferType())) std::abort();
    (void)object->validateAfterReceive();
    (void)object->validateBeforeSend();
    (void)object->transferObjectsForPasteboard();
}

void mapEverything(const Value& dictionary) {
    checkTransferObject(VZBaseRequest::mappedObjectWithDictionary(dictionary));
    checkTransferObject(VZBaseResponse::mappedObjectWithDictionary(dictionary));
    if (auto message = VZMessageObject::messageWithDictionary(dictionary)) {
        (void)message->validate();
        (void)VZMessageObject::dictionaryWithMessage(*message);
    }
    if (auto media = VZBaseMediaObject::mappedMediaObjectWithDictionary(dictionary)) {
        const std::string name = media->className();
        if (name != "VZWebpageObject" && name != "VZMusicObject" && name != "VZVideoObject" &&
            name != "VZBaseMediaObject")
            std::abort();
        (void)media->validate();
    }
    if (auto order = VZOrderObject::orderWithDictionary(dictionary)) (void)order->validate();
    if (auto app = VozovAVA3rdApp::appWithDictionary(dictionary))
        (void)VozovAVA3rdApp::dictionaryWithApp(*app);
}

std::vector<Value> itemsOf(const Data& input, std::vector<Value>& dictionaries) {
    const auto plist = NSPropertyListSerialization::propertyListWithData(input);
    if (!plist || !plist->isArray()) return {Value::dictionary({{"transferObject", input}})};
    std::vector<Value> items;
    for (const Value& element : plist->asArray()) {
        if (!element.isDictionary()) continue;
        Value item = Value::emptyDictionary();
        for (const auto& [key, value] : element.asDictionary()) {
            if (value.isDictionary()) dictionaries.push_back(value);
            if (value.isData()) {
                item.set(key, value);
            } else if (auto archive = NSKeyedArchiver::archivedDataWithRootObject(value)) {
                item.set(key, *archive);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzDevices::use(data[0] & 1);

    std::vector<Value> dictionaries;
    const std::vector<Value> items = itemsOf(Data(data + 1, size - 1), dictionaries);
    for (const Value& dictionary : dictionaries) mapEverything(dictionary);

    for (const char* type : {"request", "response"}) {
        const std::string name = std::string(type) == "request"
                                     ? VZBaseRequest::pasteboardNameWithID("F")
                                     : VZBaseResponse::pasteboardNameWithID("F");
        auto board = VozovAVA::pasteboardWithName(name, true);
        if (!board || !board->setItems(items)) continue;  // values no pasteboard holds
        auto request = VZBaseRequest::objectFromPasteboardWithID("F");
        checkTransferObject(request);
        if (request) (void)request->userInfo();
        auto response = VZBaseResponse::objectFromPasteboardWithID("F");
        checkTransferObject(response);
        if (response) response->removeFromPasteboard();
        VozovAVA::removePasteboardWithName(name);
    }
    return 0;
}
