// Feeds arbitrary pasteboard contents to the Lumechat library's reading of messages
// (pasteboards are written by any app on the device), on a system with named
// pasteboards and on one with the general pasteboard only.
//
// Input: a first byte choosing the system, then the bytes of "content" on the message
// pasteboard ("lumechat_data" before 7, the general pasteboard from 7); before 7 its first
// bytes also fill the file slot. The message for the app id "F" is read through the
// transport, and every dictionary of the decoded content through the message reader;
// every reader runs on each. Nothing may crash, a show request must carry app data, and
// whatever a reader gives must be within the writers' limits: a media message read back
// (without its thumbnail, which need not decode) must write again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzDevices.h"
#include "platform/device/UIPasteboard.h"
#include "sdk/lumechat/AppCommunicate.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/lumechat/LumechatApiUtil.h"

namespace {

void rewrite(const std::shared_ptr<LMMediaMessage>& message) {
    if (!message || !message->mediaObject) return;
    auto copy = std::make_shared<LMMediaMessage>(*message);
    copy->thumbData.reset();
    AppCommunicateData again;
    if (!again.MakeMediaMessage(copy)) std::abort();
}

void readEverything(AppCommunicateData& message) {
    const auto req = message.DataToReq();
    if (auto show = std::dynamic_pointer_cast<ShowMessageFromLMReq>(req)) {
        if (!show->message ||
            !std::dynamic_pointer_cast<LMAppExtendObject>(show->message->mediaObject))
            std::abort();
        rewrite(show->message);
    }
    if (req) {
        AppCommunicateData written;
        (void)written.ReqToData(req);
    }
    if (auto resp = message.DataToResp()) {
        AppCommunicateData written;
        written.returnFromApp = true;
        written.result = resp->errCode;
        if (!written.RespToData(resp)) std::abort();
    }
    rewrite(message.mediaMessage());
    if (auto text = message.textMessage()) {
        AppCommunicateData written;
        if (!text->empty() && !written.MakeTextMessage(*text)) std::abort();
    }
    (void)message.authRequest();
    (void)message.authResp();
    if (auto flat = message.mediaInternalMessage()) {
        AppCommunicateData written;
        if (!written.MakeMediaInternalMessage(flat)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool fromSystem7 = data[0] & 1;
    FuzzDevices::use(fromSystem7);
    const Data content(data + 1, size - 1);

    auto board = fromSystem7 ? UIPasteboard::generalPasteboard()
                             : UIPasteboard::pasteboardWithName("lumechat_data", true);
    if (!board || !board->setData(content, "content")) return 0;
    if (!fromSystem7) {
        auto file = UIPasteboard::pasteboardWithName("lumechat_file", true);
        if (file)
            (void)file->setData(Data(content.bytes(), std::min<size_t>(content.length(), 16)),
                                "content");
    }

    // Every dictionary the content holds, read as a message whatever its addressee.
    if (const auto plist = LumechatApiUtil::propertyListFromData(content)) {
        auto top = AppCommunicateData::initWithPropertList(*plist);
        readEverything(*top);
        if (plist->isDictionary()) {
            for (const auto& [appID, entry] : plist->asDictionary()) {
                auto message = AppCommunicateData::initWithPropertList(entry);
                message->fileData = content;
                readEverything(*message);
            }
        }
    }

    // The transport's read: the message for "F", with its bytes.
    if (auto message = AppCommunicate::appCommunicateDataForAppID("F")) readEverything(*message);
    (void)AppCommunicate::appCommunicateDataForAppID("F");  // once consumed, nothing more

    board->setData(Data(), "content");
    return 0;
}
