/*
 * Turns requests and responses into a flat dictionary of message keys and builds objects back from
 * one. On the way out, ReqToData or RespToData picks the command, initCommonField starts a fresh
 * dictionary and a Make function checks the body and adds its keys. On the way in,
 * initWithPropertList fills the common fields and keeps the dictionary, from which the const
 * readers build objects according to command_. Attached bytes are read from the fileData member,
 * so it has to be set after initWithPropertList and before a media message is asked for.
 */
#include "sdk/lumechat/AppCommunicateData.h"

#include <charconv>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/foundation/NSString.h"
#include "platform/graphics/UIImage.h"
#include "sdk/lumechat/LumechatApiUtil.h"

// How media objects map onto the message keys.
//  (1) One flat form (MediaLinkFields) stands between an object and the keys: the writer
//      takes it from the object, the reader makes the object from the keys and takes the
//      form again from that object, so both check exactly the fields the object's kind
//      carries, with one check (mediaLinkFieldsPass).
//  (2) The limits of the message's own texts are one check as well
//      (mediaMessageTextsPass); only the writer also asks that a thumbnail decode.
//  (3) Numbers read from a dictionary are decimal text, whole and in range; anything
//      else is malformed and the reader yields nothing.

namespace {

using Dictionary = Value::Dictionary;

// Member order matters: mediaInternalMessage fills this struct by position, and as the text
// members share one type, swapping two of them would still compile but put values in the wrong
// fields.
struct MediaLinkFields {
    uint64_t objectType = 0;
    std::optional<std::string> mediaUrl, mediaLowBandUrl, mediaDataUrl, mediaLowBandDataUrl;
    std::optional<std::string> extInfo, fileExt;
    std::optional<Data> bytes;
};

// These numbers go into the dictionary as decimal text under "objectType", so an image is written
// as "2"; changing one breaks reading of messages written with the old number. Zero must stay
// unused because pairMediaLinkFields answers it for an unknown object.
enum MediaObjectType : uint64_t {
    kObjectImage = 2,
    kObjectMusic = 3,
    kObjectVideo = 4,
    kObjectWebpage = 5,
    kObjectFile = 6,
    kObjectAppExtend = 7,
    kObjectEmoticon = 8,
};

// The one table of which field of each kind stands for which flat field: calls
// pair(objectField, flatField) for each field the object's kind carries and answers the
// kind's objectType, or 0 for an object of none of the seven kinds. (1)
template <class Pair>
uint64_t pairMediaLinkFields(LMMediaObject& object, MediaLinkFields& f, Pair pair) {
    // The first cast that succeeds decides the kind, so a class derived from one of these would be
    // taken for its base unless it is tested earlier.
    if (auto* image = dynamic_cast<LMImageObject*>(&object)) {
        pair(image->imageUrl, f.mediaUrl);
        pair(image->imageData, f.bytes);
        return kObjectImage;
    }
    if (auto* music = dynamic_cast<LMMusicObject*>(&object)) {
        pair(music->musicUrl, f.mediaUrl);
        pair(music->musicLowBandUrl, f.mediaLowBandUrl);
        pair(music->musicDataUrl, f.mediaDataUrl);
        pair(music->musicLowBandDataUrl, f.mediaLowBandDataUrl);
        return kObjectMusic;
    }
    if (auto* video = dynamic_cast<LMVideoObject*>(&object)) {
        pair(video->videoUrl, f.mediaUrl);
        pair(video->videoLowBandUrl, f.mediaLowBandUrl);
        return kObjectVideo;
    }
    if (auto* page = dynamic_cast<LMWebpageObject*>(&object)) {
        pair(page->webpageUrl, f.mediaUrl);
        return kObjectWebpage;
    }
    if (auto* file = dynamic_cast<LMFileObject*>(&object)) {
        pair(file->fileExtension, f.fileExt);
        pair(file->fileData, f.bytes);
        return kObjectFile;
    }
    if (auto* extend = dynamic_cast<LMAppExtendObject*>(&object)) {
        pair(extend->url, f.mediaUrl);
        // extInfo reaches the flat form only here, so this is the one kind that can satisfy
        // mediaLinkFieldsPass without a link or bytes.
        pair(extend->extInfo, f.extInfo);
        pair(extend->fileData, f.bytes);
        return kObjectAppExtend;
    }
    if (auto* emoticon = dynamic_cast<LMEmoticonObject*>(&object)) {
        pair(emoticon->emoticonData, f.bytes);
        return kObjectEmoticon;
    }
    return 0;
}

// The flat form of one of the seven objects (the object is only read); none for any
// other object. (1)
std::optional<MediaLinkFields> mediaLinkFieldsOf(LMMediaObject& object) {
    MediaLinkFields f;
    // Copies from the object into the flat form. A video with videoUrl set gives objectType 4 and
    // mediaUrl, while bytes and extInfo stay absent.
    f.objectType =
        pairMediaLinkFields(object, f, [](const auto& field, auto& flat) { flat = field; });
    if (f.objectType == 0) return std::nullopt;
    return f;
}

// The object of the flat form's kind, with the fields that kind carries; nullptr for a
// kind outside 2 to 8. (1)
std::shared_ptr<LMMediaObject> mediaObjectOfLinkFields(MediaLinkFields f) {
    std::shared_ptr<LMMediaObject> object;
    // A new kind needs a case here as well as a branch in pairMediaLinkFields; with the branch
    // alone it could be written but not read back.
    switch (f.objectType) {
        case kObjectImage:
            object = LMImageObject::object();
            break;
        case kObjectMusic:
            object = LMMusicObject::object();
            break;
        case kObjectVideo:
            object = LMVideoObject::object();
            break;
        case kObjectWebpage:
            object = LMWebpageObject::object();
            break;
        case kObjectFile:
            object = LMFileObject::object();
            break;
        case kObjectAppExtend:
            object = LMAppExtendObject::object();
            break;
        case kObjectEmoticon:
            object = LMEmoticonObject::object();
            break;
        default:
            return nullptr;
    }
    // The same pairing in the other direction. Values the kind does not carry are dropped: for
    // objectType 5 with only extInfo, the page gets no webpageUrl and mediaObjectPasses then
    // refuses it.
    pairMediaLinkFields(*object, f, [](auto& field, auto& flat) { field = std::move(flat); });
    return object;
}

// Absent text passes, and so does text exactly at the limit. The length is the one
// NSString::length gives, not the byte size of the string, so limits have to be stated in that
// unit.
bool textWithin(const std::optional<std::string>& text, size_t limit) {
    return !text || NSString::length(*text) <= limit;
}

bool bytesWithin(const std::optional<Data>& bytes, size_t limit) {
    return !bytes || bytes->length() <= limit;
}

// Something to share, and every field within its limit. (1)
bool mediaLinkFieldsPass(const MediaLinkFields& f) {
    // Presence counts here, not content: an empty mediaUrl string is enough. A music object with
    // only musicDataUrl is refused, and so is a file with only an extension.
    if (!f.mediaUrl && !f.bytes && !f.extInfo) return false;
    for (const auto* url :
         {&f.mediaUrl, &f.mediaLowBandUrl, &f.mediaDataUrl, &f.mediaLowBandDataUrl})
        if (!textWithin(*url, LMMediaMessage::kMaxUrlLength)) return false;
    return textWithin(f.extInfo, LMMediaMessage::kMaxExtInfoLength) &&
           textWithin(f.fileExt, LMMediaMessage::kMaxFileExtensionLength) &&
           bytesWithin(f.bytes, LMMediaMessage::kMaxFileDataBytes);
}

// mediaLinkFieldsPass on an object's own fields, without copying its bytes (up to 10 MB):
// their length is checked where they stand.
bool mediaObjectPasses(LMMediaObject& object) {
    MediaLinkFields f;
    bool bytesFit = true;
    f.objectType = pairMediaLinkFields(object, f, [&bytesFit](const auto& field, auto& flat) {
        // The lambda is instantiated for text fields too, and the byte branch would not compile
        // for them, hence if constexpr.
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<Data>>) {
            // An empty Data marks the bytes as present, so mediaLinkFieldsPass still finds
            // something to share. Its size fits any limit, which is why the real length is judged
            // through bytesFit: with one byte over kMaxFileDataBytes, flat is present, bytesFit
            // turns false and the object is refused.
            if (field) flat = Data();
            bytesFit = bytesFit && bytesWithin(field, LMMediaMessage::kMaxFileDataBytes);
        } else {
            flat = field;
        }
    });
    return f.objectType != 0 && bytesFit && mediaLinkFieldsPass(f);
}

// The limits of a media message's own fields, the same for the full and the flat form. (2)
template <class Message>
bool mediaMessageTextsPass(const Message& m) {
    // A template, so that LMMediaMessage and LMMediaInternalMessage go through the same checks by
    // member name. messageAction is held to the limit of messageExt.
    return textWithin(m.title, LMMediaMessage::kMaxTitleLength) &&
           textWithin(m.description, LMMediaMessage::kMaxDescriptionLength) &&
           bytesWithin(m.thumbData, LMMediaMessage::kMaxThumbDataBytes) &&
           textWithin(m.mediaTagName, LMMediaMessage::kMaxMediaTagNameLength) &&
           textWithin(m.messageExt, LMMediaMessage::kMaxMessageExtLength) &&
           textWithin(m.messageAction, LMMediaMessage::kMaxMessageExtLength);
}

// Absent text writes no key and reads back as absent; an empty string is written and stays
// distinct from that.
void putText(Dictionary& d, std::string_view key, const std::optional<std::string>& text) {
    if (text) d.insertOrAssign(key, *text);
}

void putData(Dictionary& d, std::string_view key, const std::optional<Data>& bytes) {
    if (bytes) d.insertOrAssign(key, *bytes);
}

void putLocale(Dictionary& d, const std::optional<std::string>& lang,
               const std::optional<std::string>& country) {
    putText(d, "language", lang);
    putText(d, "country", country);
}

// A value of another type reads as absent, so a wrongly typed text is dropped quietly, whereas
// readNumber reports a wrongly typed number as malformed.
std::optional<std::string> readText(const Dictionary& d, std::string_view key) {
    const Value* v = d.find(key);
    return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}

std::optional<Data> readData(const Dictionary& d, std::string_view key) {
    const Value* v = d.find(key);
    return v && v->isData() ? std::optional<Data>(v->asData()) : std::nullopt;
}

// A number of the dictionary. (3)
enum class NumberRead { Absent, Malformed, Read };

// The out parameter is changed only when the answer is Read, so the caller's initial value serves
// as the default for an absent key.
template <class T>
NumberRead readNumber(const Dictionary& d, std::string_view key, T& out) {
    const Value* v = d.find(key);
    if (!v) return NumberRead::Absent;
    if (!v->isString()) return NumberRead::Malformed;
    const std::string& text = v->asString();
    const char* end = text.data() + text.size();
    T value{};
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so stop has to reach the end: "12a"
    // yields 12 but stops at "a" and is malformed. Leading spaces and "+" are not accepted, and a
    // minus only for signed types. For int32_t, "-2" gives -2, while "2147483648" is out of range.
    if (text.empty() || error != std::errc() || stop != end) return NumberRead::Malformed;
    out = value;
    return NumberRead::Read;
}

// "objectType" when present and well-formed.
std::optional<uint64_t> readObjectType(const Dictionary& d) {
    // Absent and malformed are not told apart, because the media readers give up on either:
    // without the type they cannot tell what the keys describe.
    uint64_t type = 0;
    return readNumber(d, "objectType", type) == NumberRead::Read ? std::optional(type)
                                                                 : std::nullopt;
}

}  // namespace

// Writing.

void AppCommunicateData::initCommonField(uint64_t command) {
    // Starts a new dictionary and discards any earlier one, so it has to run before body keys are
    // added. returnFromApp, result and conversationAccount are read at this moment; set later,
    // they would not reach the dictionary. A result of -2 is stored as "-2", the form readNumber
    // expects.
    command_ = command;
    Dictionary& d = propertList.emplace();
    d.insertOrAssign("command", std::to_string(command));
    d.insertOrAssign("returnFromApp", returnFromApp ? "1" : "0");
    d.insertOrAssign("result", std::to_string(result));
    putText(d, "account", conversationAccount);
    d.insertOrAssign("sdkver", kSDKVersion);
}

bool AppCommunicateData::MakeCommand(uint64_t command) {
    initCommonField(command);
    return true;
}

bool AppCommunicateData::ReqToData(const std::shared_ptr<BaseReq>& req) {
    return ReqToData(req, nullptr);
}

bool AppCommunicateData::ReqToData(
    const std::shared_ptr<BaseReq>& req,
    const std::shared_ptr<LMMediaInternalMessage>& mediaInternalMessage) {
    // The dynamic type of the request selects the command. A null req matches none of the casts
    // and, like an unknown type, answers false with propertList unchanged.
    if (auto auth = std::dynamic_pointer_cast<SendAuthReq>(req)) {
        initCommonField(kCommandAuthRequest);
        return MakeAuthRequest(auth);
    }
    if (auto send = std::dynamic_pointer_cast<SendMessageToLMReq>(req)) {
        bool written;
        // initCommonField runs before the body is checked, so propertList exists even when the
        // Make function refuses. That makes the scene and openID writes below valid, and it means
        // a caller has to go by the answer, not by whether propertList is set.
        if (send->bText) {
            initCommonField(kCommandTextMessage);
            written = MakeTextMessage(send->text);
        } else {
            initCommonField(kCommandMediaMessage);
            written = MakeMediaMessage(send->message);
        }
        // Written whatever the body answered.
        propertList->insertOrAssign("scene", std::to_string(send->scene));
        putText(*propertList, "openID", send->openID);
        return written;
    }
    if (auto get = std::dynamic_pointer_cast<GetMessageFromLMReq>(req)) {
        initCommonField(kCommandGetMessageReq);
        putText(*propertList, "openID", get->openID);
        putLocale(*propertList, get->lang, get->country);
        return true;
    }
    if (auto show = std::dynamic_pointer_cast<ShowMessageFromLMReq>(req)) {
        initCommonField(kCommandMediaMessage);
        // The content comes from mediaInternalMessage, not from the request's own message. Without
        // one, the common fields, openID and locale are still written.
        if (mediaInternalMessage) MakeMediaInternalMessage(mediaInternalMessage);
        putText(*propertList, "openID", show->openID);
        putLocale(*propertList, show->lang, show->country);
        return true;
    }
    if (auto launch = std::dynamic_pointer_cast<LaunchFromLMReq>(req)) {
        initCommonField(kCommandLaunchReq);
        if (mediaInternalMessage) MakeMediaInternalMessage(mediaInternalMessage);
        putText(*propertList, "openID", launch->openID);
        putLocale(*propertList, launch->lang, launch->country);
        return true;
    }
    return false;
}

bool AppCommunicateData::RespToData(const std::shared_ptr<BaseResp>& resp) {
    // The "result" key is taken from this object's result member, not from the response, so that
    // member has to be set before the call.
    if (auto auth = std::dynamic_pointer_cast<SendAuthResp>(resp)) {
        initCommonField(kCommandAuthResp);
        return MakeAuthResp(auth);
    }
    if (auto get = std::dynamic_pointer_cast<GetMessageFromLMResp>(resp)) {
        // A reply to a get request travels under the same commands and keys as a message sent
        // directly.
        if (get->bText) {
            initCommonField(kCommandTextMessage);
            return MakeTextMessage(get->text);
        }
        initCommonField(kCommandMediaMessage);
        return MakeMediaMessage(get->message);
    }
    if (std::dynamic_pointer_cast<ShowMessageFromLMResp>(resp)) {
        initCommonField(kCommandShowMessageResp);
        return true;
    }
    if (auto send = std::dynamic_pointer_cast<SendMessageToLMResp>(resp)) {
        initCommonField(kCommandSendMessageResp);
        putLocale(*propertList, send->lang, send->country);
        return true;
    }
    return false;
}

bool AppCommunicateData::MakeAuthRequest(const std::shared_ptr<SendAuthReq>& req) {
    // The checks come before the first write, so a refused direct call leaves propertList as it
    // was. scope must be present, while state is optional.
    if (!req || !req->scope || !textWithin(req->scope, kMaxScopeLength) ||
        !textWithin(req->state, kMaxStateLength))
        return false;
    if (!propertList) initCommonField(kCommandAuthRequest);
    putText(*propertList, "scope", req->scope);
    putText(*propertList, "state", req->state);
    return true;
}

bool AppCommunicateData::MakeAuthResp(const std::shared_ptr<SendAuthResp>& resp) {
    if (!resp || !textWithin(resp->state, kMaxStateLength)) return false;
    if (!propertList) initCommonField(kCommandAuthResp);
    putText(*propertList, "state", resp->state);
    return true;
}

bool AppCommunicateData::MakeTextMessage(const std::optional<std::string>& text) {
    if (!text || text->empty() || !textWithin(text, kMaxTextLength)) return false;
    if (!propertList) initCommonField(kCommandTextMessage);
    // The text travels under "title", the key media messages use for their title; the command
    // tells the two apart, and textMessage checks it before reading.
    propertList->insertOrAssign("title", *text);
    return true;
}

bool AppCommunicateData::MakeMediaMessage(const std::shared_ptr<LMMediaMessage>& message) {
    if (!message || !mediaMessageTextsPass(*message)) return false;
    // Runs after the size check, so only a thumbnail within kMaxThumbDataBytes reaches the image
    // decoder.
    if (message->thumbData && !UIImage::imageWithData(*message->thumbData)) return false;
    if (!propertList) initCommonField(kCommandMediaMessage);
    Dictionary& d = *propertList;
    putText(d, "title", message->title);
    putText(d, "description", message->description);
    putData(d, "thumbData", message->thumbData);
    putText(d, "mediaTagName", message->mediaTagName);
    putText(d, "messageExt", message->messageExt);
    putText(d, "messageAction", message->messageAction);
    // The message's own keys are already in the dictionary when the object is checked, so a false
    // answer here applies to the message as a whole.
    return MakeLinkObject(message->mediaObject);
}

bool AppCommunicateData::MakeLinkObject(const std::shared_ptr<LMMediaObject>& object) {
    if (!object) return false;
    auto f = mediaLinkFieldsOf(*object);
    if (!f || !mediaLinkFieldsPass(*f)) return false;
    if (!propertList) initCommonField(kCommandMediaMessage);
    Dictionary& d = *propertList;
    // Besides the type, only fields that are set produce keys: a webpage object with a webpageUrl
    // becomes "objectType" with "5" and "mediaUrl".
    d.insertOrAssign("objectType", std::to_string(f->objectType));
    putText(d, "mediaUrl", f->mediaUrl);
    putText(d, "mediaLowBandUrl", f->mediaLowBandUrl);
    putText(d, "mediaDataUrl", f->mediaDataUrl);
    putText(d, "mediaLowBandDataUrl", f->mediaLowBandDataUrl);
    putText(d, "extInfo", f->extInfo);
    putText(d, "fileExt", f->fileExt);
    putFileBytes(std::move(f->bytes));  // the object's copy moves on, not copied again
    return true;
}

bool AppCommunicateData::MakeMediaInternalMessage(
    const std::shared_ptr<LMMediaInternalMessage>& message) {
    // This message is already flat, so its fields go to the keys without the pairing step and
    // objectType is written as given. The keys have to match the ones mediaInternalMessage reads.
    if (!message) return false;
    if (!propertList) initCommonField(kCommandMediaMessage);
    Dictionary& d = *propertList;
    putText(d, "title", message->title);
    putText(d, "description", message->description);
    putData(d, "thumbData", message->thumbData);
    d.insertOrAssign("objectType", std::to_string(message->objectType));
    putText(d, "mediaTagName", message->mediaTagName);
    putText(d, "messageExt", message->messageExt);
    putText(d, "messageAction", message->messageAction);
    putText(d, "mediaUrl", message->mediaUrl);
    putText(d, "mediaLowBandUrl", message->mediaLowBandUrl);
    putText(d, "mediaDataUrl", message->mediaDataUrl);
    putText(d, "mediaLowBandDataUrl", message->mediaLowBandDataUrl);
    putText(d, "extInfo", message->extInfo);
    putText(d, "fileExt", message->fileExt);
    putFileBytes(message->fileData);
    return true;
}

// Decides where the bytes travel, in step with how AppCommunicate carries them: from system 7
// inside the dictionary, before that in the fileData member, which setAppCommunicateData puts in
// the file slot. propertList must already exist for the dictionary branch. Absent bytes change
// neither place.
void AppCommunicateData::putFileBytes(std::optional<Data> bytes) {
    if (!bytes) return;
    if (LumechatApiUtil::isiOS7plus())
        propertList->insertOrAssign("fileData", std::move(*bytes));
    else
        fileData = std::move(bytes);
}

// Reading.

std::shared_ptr<AppCommunicateData> AppCommunicateData::initWithPropertList(
    const Value& dictionary) {
    // The answer is never nullptr, which AppCommunicate relies on when it sets fileData on it.
    // Unusable input gives a message without propertList, for which mediaMessage, textMessage and
    // the other dictionary readers answer none.
    auto message = std::make_shared<AppCommunicateData>();
    if (!dictionary.isDictionary()) return message;
    const Dictionary& d = dictionary.asDictionary();
    uint64_t command = 0;
    int32_t result = 0, scene = 0;
    // The command is required, while result and scene may be absent and then stay 0. Members are
    // assigned only after all three have been read, so a malformed "scene" does not leave a
    // message with just its command set.
    if (readNumber(d, "command", command) != NumberRead::Read ||
        readNumber(d, "result", result) == NumberRead::Malformed ||
        readNumber(d, "scene", scene) == NumberRead::Malformed)
        return message;  // (3)
    message->command_ = command;
    message->result = result;
    message->scene = scene;
    message->conversationAccount = readText(d, "account");
    // An absent or wrongly typed value does not equal "1" and so gives false.
    message->returnFromApp = readText(d, "returnFromApp") == "1";
    message->openID = readText(d, "openID");
    message->sdkVer = readText(d, "sdkver");
    message->lang = readText(d, "language");
    message->country = readText(d, "country");
    // The whole dictionary is kept because the body keys are read from it later, by whichever
    // reader fits the command.
    message->propertList = d;
    return message;
}

std::shared_ptr<BaseReq> AppCommunicateData::DataToReq() const {
    if (command_ == kCommandLaunchReq) {
        // Absent messageExt and messageAction still give a request; either one over its limit
        // gives nullptr.
        auto message = mediaMessage();
        if (!message) return nullptr;
        auto req = std::make_shared<LaunchFromLMReq>();
        req->openID = openID;
        req->lang = lang;
        req->country = country;
        req->message = std::move(message);
        return req;
    }
    if (command_ == kCommandGetMessageReq) {
        auto req = std::make_shared<GetMessageFromLMReq>();
        req->openID = openID;
        req->lang = lang;
        req->country = country;
        return req;
    }
    if (command_ == kCommandMediaMessage) {
        auto message = mediaMessage();
        // Only app-extend content (objectType 7) becomes a show request. A webpage, type 5, can be
        // read by mediaMessage yet gives nullptr here.
        if (!message || !std::dynamic_pointer_cast<LMAppExtendObject>(message->mediaObject))
            return nullptr;
        auto req = std::make_shared<ShowMessageFromLMReq>();
        req->openID = openID;
        req->message = std::move(message);
        req->lang = lang;
        req->country = country;
        return req;
    }
    return nullptr;
}

std::shared_ptr<BaseResp> AppCommunicateData::DataToResp() const {
    if (!propertList) return nullptr;
    if (command_ == kCommandAuthResp) {
        // Carries only the result; the state of an auth response is read by authResp, which in
        // turn does not set errCode.
        auto resp = std::make_shared<SendAuthResp>();
        resp->errCode = result;
        return resp;
    }
    if (command_ == kCommandSendMessageResp || command_ == kCommandSendMessageRespWithLocale) {
        auto resp = std::make_shared<SendMessageToLMResp>();
        resp->errCode = result;
        // Under the plain command, language and country are not passed on even when the dictionary
        // had them.
        if (command_ == kCommandSendMessageRespWithLocale) {
            resp->lang = lang;
            resp->country = country;
        }
        return resp;
    }
    return nullptr;
}

std::shared_ptr<LMMediaMessage> AppCommunicateData::mediaMessage() const {
    if (!propertList) return nullptr;
    const Dictionary& d = *propertList;
    auto message = LMMediaMessage::message();
    // A launch message has no media part: only these two texts are read, and no objectType is
    // asked for.
    if (command_ == kCommandLaunchReq) {
        message->messageExt = readText(d, "messageExt");
        message->messageAction = readText(d, "messageAction");
        return mediaMessageTextsPass(*message) ? message : nullptr;
    }
    if (command_ != kCommandMediaMessage) return nullptr;
    const auto objectType = readObjectType(d);
    if (!objectType) return nullptr;
    message->title = readText(d, "title");
    message->description = readText(d, "description");
    message->thumbData = readData(d, "thumbData");
    message->mediaTagName = readText(d, "mediaTagName");
    message->messageExt = readText(d, "messageExt");
    message->messageAction = readText(d, "messageAction");
    if (!mediaMessageTextsPass(*message)) return nullptr;

    MediaLinkFields keys;
    keys.objectType = *objectType;
    keys.mediaUrl = readText(d, "mediaUrl");
    keys.mediaLowBandUrl = readText(d, "mediaLowBandUrl");
    keys.mediaDataUrl = readText(d, "mediaDataUrl");
    keys.mediaLowBandDataUrl = readText(d, "mediaLowBandDataUrl");
    keys.extInfo = readText(d, "extInfo");
    keys.fileExt = readText(d, "fileExt");
    // The bytes come from the member and not from the "fileData" key, so one path serves both ways
    // of carrying them.
    keys.bytes = fileData;
    auto object = mediaObjectOfLinkFields(std::move(keys));
    if (!object || !mediaObjectPasses(*object)) return nullptr;  // (1)
    message->mediaObject = std::move(object);
    return message;
}

std::optional<std::string> AppCommunicateData::textMessage() const {
    if (!propertList || command_ != kCommandTextMessage) return std::nullopt;
    auto text = readText(*propertList, "title");
    // Absent text passes this check and comes back as absent. An empty text is accepted here,
    // although MakeTextMessage refuses to write one.
    if (!textWithin(text, kMaxTextLength)) return std::nullopt;
    return text;
}

std::shared_ptr<LMAuthInternal> AppCommunicateData::authRequest() const {
    if (!propertList || command_ != kCommandAuthRequest) return nullptr;
    auto auth = std::make_shared<LMAuthInternal>();
    auth->scope = readText(*propertList, "scope");
    auth->state = readText(*propertList, "state");
    // Repeats the limits of MakeAuthRequest, because a dictionary taken from a pasteboard need not
    // have been written by it.
    if (!auth->scope || !textWithin(auth->scope, kMaxScopeLength) ||
        !textWithin(auth->state, kMaxStateLength))
        return nullptr;
    return auth;
}

std::shared_ptr<SendAuthResp> AppCommunicateData::authResp() const {
    if (!propertList || command_ != kCommandAuthResp) return nullptr;
    auto resp = std::make_shared<SendAuthResp>();
    resp->state = readText(*propertList, "state");
    // An absent state passes; only one over kMaxStateLength is refused.
    if (!textWithin(resp->state, kMaxStateLength)) return nullptr;
    return resp;
}

std::shared_ptr<LMMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const {
    if (!propertList || command_ != kCommandMediaMessage) return nullptr;
    const Dictionary& d = *propertList;
    const auto objectType = readObjectType(d);
    if (!objectType) return nullptr;
    auto m = LMMediaInternalMessage::message();
    m->title = readText(d, "title");
    m->description = readText(d, "description");
    m->thumbData = readData(d, "thumbData");
    m->mediaTagName = readText(d, "mediaTagName");
    m->messageExt = readText(d, "messageExt");
    m->messageAction = readText(d, "messageAction");
    m->objectType = *objectType;
    m->mediaUrl = readText(d, "mediaUrl");
    m->mediaLowBandUrl = readText(d, "mediaLowBandUrl");
    m->mediaDataUrl = readText(d, "mediaDataUrl");
    m->mediaLowBandDataUrl = readText(d, "mediaLowBandDataUrl");
    m->extInfo = readText(d, "extInfo");
    m->fileExt = readText(d, "fileExt");
    m->fileData = fileData;
    // Checks the keys as they stand, without building an object, so the outcome can differ from
    // mediaMessage. objectType 9 with a mediaUrl passes here, and so does objectType 5 with only
    // extInfo, while mediaMessage answers nullptr for both.
    const MediaLinkFields flat{
        m->objectType,          m->mediaUrl, m->mediaLowBandUrl, m->mediaDataUrl,
        m->mediaLowBandDataUrl, m->extInfo,  m->fileExt,         m->fileData};
    if (!mediaMessageTextsPass(*m) || !mediaLinkFieldsPass(flat)) return nullptr;
    return m;
}
