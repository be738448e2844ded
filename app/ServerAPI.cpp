/*
 * Sends the app's requests to its server by endpoint name. A static table gives each endpoint its
 * method, its parameter keys and what a reply must hold to confirm a write. The named methods
 * build a parameter dictionary, or take one from a User or TextCard, and pass it to call(), or to
 * upload() when a picture goes along. Those two look up the table row, wrap the caller's blocks
 * through ServerBlocks and hand the request to the shared QVHttpJsonOperationManager. A new
 * endpoint therefore needs a row as well as a method, with the same spelling in both.
 */
#include "app/ServerAPI.h"

#include <algorithm>
#include <cassert>

#include "app/Book.h"
#include "app/QVDatetimeKit.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "app/detail/ServerBlocks.h"
#include "platform/foundation/DispatchQueue.h"

namespace {

using Method = ServerAPI::Method;

// A linear search will do, as the longest key list in the table has six entries.
bool contains(const std::vector<std::string_view>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Our own calls must send what the table lists: every fixed parameter, nothing it does not
// name. A mismatch is a fault of the caller, caught in debug builds.
[[maybe_unused]] bool fitsTable(const ServerAPI::Endpoint& endpoint, const Value& parameters) {
    // Null stands for "no parameters". It passes here, but the next loop refuses it as soon as the
    // endpoint has a fixed key.
    if (!parameters.isNull() && !parameters.isDictionary()) return false;
    // Presence alone is tested; what the key holds is not looked at.
    for (std::string_view key : endpoint.parameters)
        if (!parameters.isDictionary() || !parameters.find(key)) return false;
    // The reverse check catches misspelt keys: "cardId" sent to "newlike" is in neither of its
    // lists and so does not fit.
    if (parameters.isDictionary()) {
        for (const auto& [key, value] : parameters.asDictionary())
            if (!contains(endpoint.parameters, key) && !contains(endpoint.optionalParameters, key))
                return false;
    }
    return true;
}

// A call that cannot be made fails later on the main queue, as the client's refusals do.
void failLater(ServerAPI::FailureBlock failure, std::string_view name) {
    // With no block there is nobody to tell, so nothing is queued.
    if (!failure) return;
    // The name is copied into the error text now, because the view may no longer be valid when the
    // queued block runs.
    NSError error =
        NSError::withDescription(ServerAPI::kErrorDomain, ServerAPI::kUnknownEndpointError,
                                 "No endpoint is named " + std::string(name) + ".");
    // The lambda must own the block and the error, since this function returns before it runs.
    // Queuing also means that the caller's failure block does not run inside the caller's own
    // request. The failure carries a null operation, which is why statusCode() tests for one.
    DispatchQueue::main()->async([failure = std::move(failure), error = std::move(error)] {
        failure({nullptr, error});
    });
}

// Dates sent through Parameters all pass here, so they share the one format of the shared
// formatter.
std::string dateText(const NSDate& date) {
    return QVDatetimeKit::sharedDateFormatter().stringFromDate(date);
}

// Parameters built key by key; optional ones only when they hold a value.
class Parameters {
public:
    // Returns the object itself so that calls can be chained; the setters below all end here or
    // leave the dictionary as it was.
    Parameters& setValue(std::string_view key, Value value) {
        dictionary_.set(std::string(key), std::move(value));
        return *this;
    }
    // Copies the text into a string of its own, so the dictionary does not depend on the buffer
    // behind the view.
    Parameters& set(std::string_view key, std::string_view text) {
        return setValue(key, Value(std::string(text)));
    }
    // A missing text leaves the key out altogether, while one that is present but empty is still
    // sent as "".
    Parameters& setIf(std::string_view key, const std::optional<std::string>& text) {
        return text ? set(key, *text) : *this;
    }
    Parameters& setIf(std::string_view key, const std::optional<NSDate>& date) {
        return date ? set(key, dateText(*date)) : *this;
    }
    // The reference is good only as long as this object. In a chain such as call("search",
    // Parameters().set("u", text).value(), ...) the temporary lives until the whole statement
    // ends, so it outlasts call(); storing the reference from such a chain would leave it
    // dangling.
    const Value& value() const { return dictionary_; }

private:
    // Starts as an empty dictionary rather than null, so a request whose optional keys are all
    // missing still sends a dictionary.
    Value dictionary_ = Value::emptyDictionary();
};

}  // namespace

// ---- The table ----

const std::vector<ServerAPI::Endpoint>& ServerAPI::catalogue() {
    using Keys = std::vector<std::string_view>;
    // A row begins with name, method, required keys and optional keys, and ends with the keys that
    // confirm a write. That last column has three forms: std::nullopt asks nothing of the reply,
    // an empty Keys{} asks only for a dictionary, and named keys must each hold a value. Multipart
    // rows can be sent only by upload(), the others only by call(). The "_np" rows are the POST
    // counterparts of Multipart rows, for sending without a picture.
    static const std::vector<Endpoint> endpoints = {
        // Session and login.
        {"checksession", Method::POST, {"a", "t"}, {}, {}, {}, std::nullopt},
        {"veskchecksession", Method::POST, {"e", "a"}, {}, {}, {}, std::nullopt},
        {"vesklogin",
         Method::POST,
         {"ac", "p"},
         {"username"},
         {"user", "booklist"},
         {},
         std::nullopt},
        {"veskregister",
         Method::POST,
         {"ac", "p", "username"},
         {},
         {"user", "booklist"},
         {},
         std::nullopt},
        {"loginfromotherplatform",
         Method::POST,
         {"username", "gender", "actype", "ac", "platuid", "accesstoken"},
         {"smallavatar", "largeavatar"},
         {"user", "booklist"},
         {},
         std::nullopt},
        // Server-driven switches and splash pictures.
        {"getcmd", Method::GET, {"cmdversion"}, {}, {"veskcmd"}, {}, std::nullopt},
        {"getsplashscreen",
         Method::GET,
         {"screenwidth"},
         {"splashid"},
         {"splashlist"},
         {},
         std::nullopt},
        // Notices.
        {"getnoticecount", Method::GET, {}, {"anid", "datetime"}, {"noticount"}, {}, std::nullopt},
        {"getnoticelist", Method::GET, {}, {"anid", "bnid"}, {"noticelist"}, {}, std::nullopt},
        // Cards and lists of cards.
        {"getfeeds", Method::POST, {}, {"ltid"}, {"textcardlist"}, {}, std::nullopt},
        {"gettextcard", Method::GET, {"cardid"}, {}, {}, "card", std::nullopt},
        {"gettextcardbyuser",
         Method::GET,
         {"uid"},
         {"datetime"},
         {"textcardlist"},
         {},
         std::nullopt},
        {"gettextcardsinbook",
         Method::GET,
         {"bookid"},
         {"datetime"},
         {"textcardlist"},
         {},
         std::nullopt},
        {"getoriginaltextcard", Method::GET, {}, {"i"}, {"textcardlist"}, {}, std::nullopt},
        {"getalltextcard", Method::GET, {}, {"category", "i"}, {"textcardlist"}, {}, std::nullopt},
        {"getcommercialtagtextcarad",
         Method::GET,
         {"commercialtag"},
         {"i"},
         {"textcardlist"},
         {},
         std::nullopt},
        {"newtextcard",
         Method::Multipart,
         {"content", "originbookid", "type", "original", "category", "priv"},
         {"title", "from", "textcardid", "picpath", "commercialtag", "b"},
         {"textcardid", "picpath"},
         {},
         Keys{"textcardid"}},
        {"newtextcard_np",
         Method::POST,
         {"content", "originbookid", "type", "original", "category", "priv"},
         {"title", "from", "textcardid", "picpath", "commercialtag", "b"},
         {"textcardid", "picpath"},
         {},
         Keys{"textcardid"}},
        {"deletecard", Method::POST, {"cardid"}, {}, {}, {}, Keys{}},
        {"newlike", Method::POST, {"cardid"}, {}, {}, {}, Keys{}},
        {"cancellike", Method::POST, {"cardid"}, {}, {}, {}, Keys{}},
        {"checkliked", Method::GET, {"cardid"}, {}, {"l"}, {}, std::nullopt},
        {"dislikecard", Method::POST, {"cardid"}, {}, {}, {}, Keys{}},
        {"recommandcard", Method::POST, {"cardid", "rec"}, {}, {}, {}, Keys{}},
        {"burycard", Method::POST, {"cardid", "bury"}, {}, {}, {}, Keys{}},
        // Comments and collections.
        {"getcommentbycard", Method::POST, {"cardid"}, {"ltid"}, {"commentlist"}, {}, std::nullopt},
        {"getcommentbyuser", Method::POST, {}, {"ltid"}, {"commentlist"}, {}, std::nullopt},
        {"newcomment", Method::POST, {"content", "cardid"}, {"receiverid"}, {}, {}, Keys{}},
        {"deletecomment", Method::POST, {"commentid"}, {}, {}, {}, Keys{}},
        {"getcollectrecord",
         Method::GET,
         {"cardid"},
         {"datetime"},
         {"collectrecordlist"},
         {},
         std::nullopt},
        {"collectcard",
         Method::POST,
         {"cardid", "collectuid", "collectun", "collectbookid", "collectbn"},
         {},
         {},
         {},
         Keys{}},
        // Users and books.
        {"getuserinfoandbooklist",
         Method::GET,
         {"uid"},
         {},
         {"user", "booklist"},
         {},
         std::nullopt},
        {"getfollowers", Method::GET, {"uid"}, {"datetime"}, {"userlist"}, {}, std::nullopt},
        {"getwriters", Method::GET, {"uid"}, {"datetime"}, {"userlist"}, {}, std::nullopt},
        {"follow", Method::POST, {"fid"}, {"cancel"}, {}, {}, Keys{}},
        {"search", Method::GET, {"u"}, {}, {"userlist"}, {}, std::nullopt},
        {"updateuserinfo",
         Method::Multipart,
         {"username"},
         {},
         {"smallavatar", "largeavatar"},
         {},
         Keys{"smallavatar", "largeavatar"}},
        {"updateuserinfo_np",
         Method::POST,
         {"username"},
         {"sin"},
         {"smallavatar", "largeavatar"},
         {},
         Keys{}},
        {"newbook", Method::Multipart, {"bookname"}, {"bookid"}, {"picpath"}, "book", Keys{}},
        {"newbook_np", Method::POST, {"bookname"}, {"bookid"}, {"picpath"}, "book", Keys{}},
        {"deletebook", Method::POST, {"bookid"}, {}, {}, {}, Keys{}},
    };
    // The table is built at the first call and is const from then on, so pointers to its rows stay
    // good while the program runs. Its names and keys are views of string literals, which live
    // just as long; a key made at run time would need an owner.
    return endpoints;
}

// Exact, case-sensitive match; null when no row has the name. The pointer belongs to the table and
// must not be deleted.
const ServerAPI::Endpoint* ServerAPI::endpoint(std::string_view name) {
    // The loop variable has to be a reference, because its address is returned; the address of a
    // copy would dangle.
    for (const Endpoint& e : catalogue())
        if (e.name == name) return &e;
    return nullptr;
}

bool ServerAPI::replyConfirms(const Endpoint& endpoint, const Value* reply) {
    // Rows with std::nullopt accept whatever came, even a null reply.
    if (!endpoint.writeConfirmation) return true;
    // For a row with an empty Keys{}, such as "deletecard", this is the whole test: an empty
    // dictionary confirms, while a list or a missing reply does not.
    if (!reply || !reply->isDictionary()) return false;
    for (std::string_view key : *endpoint.writeConfirmation) {
        // For "newtextcard" a reply with "textcardid" set to "" or null does not confirm. Only
        // strings are tested for emptiness, so a number passes, 0 included.
        const Value* value = reply->find(key);
        if (!value || value->isNull() || (value->isString() && value->asString().empty()))
            return false;
    }
    return true;
}

std::string ServerAPI::Failure::message() const {
    return QVHttpJsonOperationManager::getErrorStringFromOperation(
        operation, error, QVHttpJsonOperationManager::kDefaultErrorString);
}

int64_t ServerAPI::Failure::statusCode() const {
    // 0 means that no HTTP response exists, as for a failure made by failLater. Real status codes
    // start at 100, so the two cannot be confused.
    auto response = operation ? operation->HTTPResponse() : nullptr;
    return response ? response->statusCode() : 0;
}

void ServerAPI::call(std::string_view name, const Value& parameters, SuccessBlock success,
                     FailureBlock failure) {
    // The row, not the caller, decides between GET and POST, so changing an endpoint's method is a
    // change to the table alone.
    const Endpoint* e = endpoint(name);
    // Stops a debug build at the faulty call. The next line repeats the condition for builds
    // without asserts, where the caller gets a failure instead of a null row being used.
    assert(e && e->method != Method::Multipart && "a known endpoint; uploads go by upload()");
    if (!e || e->method == Method::Multipart) return failLater(std::move(failure), name);
    // Must follow the null check, since it dereferences the row. Without asserts nothing is
    // compared, and parameters that do not fit are sent as they are.
    assert(fitsTable(*e, parameters));
    auto client = QVHttpJsonOperationManager::sharedManager();
    // The success wrapper takes a copy of the failure block too, so this line must come before the
    // one that moves the block away; swapped, it would copy a moved-from block.
    auto done = ServerBlocks::success(ServerBlocks::Reply::Decoded, std::move(success), failure);
    auto failed = ServerBlocks::failure(std::move(failure));
    // Multipart was turned away above, so whatever is not GET here is POST.
    if (e->method == Method::GET)
        client->httpGetJsonFromUrlByGET(name, parameters, std::move(done), std::move(failed));
    else
        client->httpGetJsonFromUrlByPost(name, parameters, std::move(done), std::move(failed));
}

void ServerAPI::upload(std::string_view name, const Value& parameters, const UIImage& picture,
                       SuccessBlock success, FailureBlock failure) {
    const Endpoint* e = endpoint(name);
    assert(e && e->method == Method::Multipart && "a known upload endpoint");
    // A known name whose row is not Multipart is refused as well, with the same error code and
    // text as an unknown one.
    if (!e || e->method != Method::Multipart) return failLater(std::move(failure), name);
    assert(fitsTable(*e, parameters));
    // Made in a statement of its own because the order in which arguments are evaluated is not
    // fixed: inside the call below, failure could be moved away before it was copied here.
    auto done = ServerBlocks::success(ServerBlocks::Reply::Decoded, std::move(success), failure);
    // Null parameters become an empty dictionary before they go to the picture post, whereas
    // call() passes null on unchanged.
    QVHttpJsonOperationManager::sharedManager()->httpPostPictureByMultipart(
        name, parameters.isNull() ? Value::emptyDictionary() : parameters, picture, std::move(done),
        ServerBlocks::failure(std::move(failure)));
}

// ---- Session and login ----

void ServerAPI::checksession(const User& user, SuccessBlock success, FailureBlock failure) {
    // The keys come from User, yet the row fixes them as "a" and "t"; a change on one side needs
    // the same change on the other.
    call("checksession", user.checkSessionParams(), std::move(success), std::move(failure));
}

void ServerAPI::veskchecksession(const User& user, SuccessBlock success, FailureBlock failure) {
    call("veskchecksession", user.veskCheckSessionParams(), std::move(success), std::move(failure));
}

void ServerAPI::vesklogin(const User& user, std::string_view account, std::string_view password,
                          SuccessBlock success, FailureBlock failure) {
    // User builds the parameters here. The row's optional "username" leaves room for a key that
    // the overload below does not send.
    call("vesklogin", user.veskLoginParamsWithAccount(account, password), std::move(success),
         std::move(failure));
}

void ServerAPI::vesklogin(std::string_view account, std::string_view password, SuccessBlock success,
                          FailureBlock failure) {
    // For a login without a User object: just the two required keys go out.
    call("vesklogin", Parameters().set("ac", account).set("p", password).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::veskregister(std::string_view account, std::string_view password,
                             std::string_view userName, SuccessBlock success,
                             FailureBlock failure) {
    call("veskregister",
         Parameters().set("ac", account).set("p", password).set("username", userName).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::loginfromotherplatform(const User& user, SuccessBlock success,
                                       FailureBlock failure) {
    // Works on a local Value, to which the token is added because the row lists "accesstoken" as
    // required.
    Value parameters = user.thirdPartyLoginParams();
    parameters.set("accesstoken", user.accessToken);
    call("loginfromotherplatform", parameters, std::move(success), std::move(failure));
}

// ---- Switches and splash pictures ----

void ServerAPI::getcmd(int64_t cmdVersion, SuccessBlock success, FailureBlock failure) {
    // The version travels as a number, hence setValue rather than the text setter.
    call("getcmd", Parameters().setValue("cmdversion", Value(cmdVersion)).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::getsplashscreen(const std::optional<std::string>& splashId, double screenWidth,
                                SuccessBlock success, FailureBlock failure) {
    // The width is sent every time, as the row requires it; "splashid" is left out when there is
    // none.
    call("getsplashscreen",
         Parameters()
             .setIf("splashid", splashId)
             .setValue("screenwidth", Value(screenWidth))
             .value(),
         std::move(success), std::move(failure));
}

// ---- Notices ----

void ServerAPI::getnoticecount(const std::optional<std::string>& anid, std::string_view datetime,
                               SuccessBlock success, FailureBlock failure) {
    Parameters parameters;
    // One key or the other is sent, not both: once anid is given, datetime is ignored. Both are
    // optional in the row, so fitsTable would not notice if neither were set.
    if (anid)
        parameters.set("anid", *anid);
    else
        parameters.set("datetime", datetime);
    call("getnoticecount", parameters.value(), std::move(success), std::move(failure));
}

void ServerAPI::getnoticelist(const std::optional<std::string>& anid,
                              const std::optional<std::string>& bnid, SuccessBlock success,
                              FailureBlock failure) {
    // The two bounds are independent: either, both or neither may be sent.
    call("getnoticelist", Parameters().setIf("anid", anid).setIf("bnid", bnid).value(),
         std::move(success), std::move(failure));
}

// ---- Cards ----

void ServerAPI::getfeeds(const std::optional<std::string>& ltid, SuccessBlock success,
                         FailureBlock failure) {
    // With no ltid an empty dictionary goes out, which fits the row because the key is optional.
    call("getfeeds", Parameters().setIf("ltid", ltid).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::gettextcard(std::string_view cardId, SuccessBlock success, FailureBlock failure) {
    call("gettextcard", Parameters().set("cardid", cardId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::gettextcardbyuser(std::string_view uid, const std::optional<NSDate>& datetime,
                                  SuccessBlock success, FailureBlock failure) {
    // A given date is sent as text made by dateText; without one the key is absent, not empty.
    call("gettextcardbyuser", Parameters().set("uid", uid).setIf("datetime", datetime).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::gettextcardsinbook(std::string_view bookId, const std::optional<NSDate>& datetime,
                                   SuccessBlock success, FailureBlock failure) {
    call("gettextcardsinbook",
         Parameters().set("bookid", bookId).setIf("datetime", datetime).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::getoriginaltextcard(const std::optional<std::string>& i, SuccessBlock success,
                                    FailureBlock failure) {
    call("getoriginaltextcard", Parameters().setIf("i", i).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::getalltextcard(const std::optional<std::string>& category,
                               const std::optional<std::string>& i, SuccessBlock success,
                               FailureBlock failure) {
    // Each key is set on its own, so a category may go without i and the other way round.
    call("getalltextcard", Parameters().setIf("category", category).setIf("i", i).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::getcommercialtagtextcarad(std::string_view commercialTag,
                                          const std::optional<std::string>& i, SuccessBlock success,
                                          FailureBlock failure) {
    // The name must stay spelt exactly as in the table. Corrected in one place only, it would find
    // no row and end in failLater.
    call("getcommercialtagtextcarad",
         Parameters().set("commercialtag", commercialTag).setIf("i", i).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::newtextcard(const TextCard& card, const UIImage& picture, SuccessBlock success,
                            FailureBlock failure) {
    // The picture travels beside the parameters, not among them. The reply confirms the write only
    // if it brings a "textcardid" that is not empty.
    upload("newtextcard", card.parametersForNewTextCard(), picture, std::move(success),
           std::move(failure));
}

void ServerAPI::newtextcard_np(const TextCard& card, SuccessBlock success, FailureBlock failure) {
    // Uses the same TextCard parameters as the upload, so the key lists of the two rows have to be
    // kept alike.
    call("newtextcard_np", card.parametersForNewTextCard(), std::move(success), std::move(failure));
}

void ServerAPI::deletecard(std::string_view cardId, SuccessBlock success, FailureBlock failure) {
    call("deletecard", Parameters().set("cardid", cardId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::newlike(std::string_view cardId, SuccessBlock success, FailureBlock failure) {
    // Liking and its undoing are two endpoints that take the same key, unlike recommandcard and
    // burycard, which use one endpoint with a flag.
    call("newlike", Parameters().set("cardid", cardId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::cancellike(std::string_view cardId, SuccessBlock success, FailureBlock failure) {
    call("cancellike", Parameters().set("cardid", cardId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::checkliked(std::string_view cardId, SuccessBlock success, FailureBlock failure) {
    call("checkliked", Parameters().set("cardid", cardId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::dislikecard(std::string_view cardId, SuccessBlock success, FailureBlock failure) {
    call("dislikecard", Parameters().set("cardid", cardId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::recommandcard(std::string_view cardId, bool recommend, SuccessBlock success,
                              FailureBlock failure) {
    // The flag is sent for both answers, 1 or 0, because "rec" is a required key; leaving it out
    // for false would not fit the row.
    call("recommandcard",
         Parameters().set("cardid", cardId).setValue("rec", Value(recommend ? 1 : 0)).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::burycard(std::string_view cardId, bool bury, SuccessBlock success,
                         FailureBlock failure) {
    // True is sent as 2, not as the 1 that recommandcard uses; false is 0.
    call("burycard",
         Parameters().set("cardid", cardId).setValue("bury", Value(bury ? 2 : 0)).value(),
         std::move(success), std::move(failure));
}

// ---- Comments and collections ----

void ServerAPI::getcommentbycard(std::string_view cardId, const std::optional<std::string>& ltid,
                                 SuccessBlock success, FailureBlock failure) {
    // The card is required, while ltid goes along only when the caller has one.
    call("getcommentbycard", Parameters().set("cardid", cardId).setIf("ltid", ltid).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::getcommentbyuser(const std::optional<std::string>& ltid, SuccessBlock success,
                                 FailureBlock failure) {
    // No user is named in the parameters, and the row has no key for one; a "uid" added here would
    // fail fitsTable.
    call("getcommentbyuser", Parameters().setIf("ltid", ltid).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::newcomment(std::string_view content, std::string_view cardId,
                           const std::optional<std::string>& receiverId, SuccessBlock success,
                           FailureBlock failure) {
    // Without a receiver the key is left out, so pass std::nullopt rather than an empty string,
    // which would be sent as "".
    call("newcomment",
         Parameters()
             .set("content", content)
             .set("cardid", cardId)
             .setIf("receiverid", receiverId)
             .value(),
         std::move(success), std::move(failure));
}

void ServerAPI::deletecomment(std::string_view commentId, SuccessBlock success,
                              FailureBlock failure) {
    call("deletecomment", Parameters().set("commentid", commentId).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::getcollectrecord(std::string_view cardId, const std::optional<NSDate>& datetime,
                                 SuccessBlock success, FailureBlock failure) {
    call("getcollectrecord", Parameters().set("cardid", cardId).setIf("datetime", datetime).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::collectcard(std::string_view cardId, const User& collector, const Book& book,
                            SuccessBlock success, FailureBlock failure) {
    // All five keys are required, so they are set without a test, even where a name is empty. Ids
    // and names are read from the collector and the book at the time of the call.
    call("collectcard",
         Parameters()
             .set("cardid", cardId)
             .set("collectuid", collector.uid)
             .set("collectun", collector.userName)
             .set("collectbookid", book.bookId)
             .set("collectbn", book.bookName)
             .value(),
         std::move(success), std::move(failure));
}

// ---- Users and books ----

void ServerAPI::getuserinfoandbooklist(std::string_view uid, SuccessBlock success,
                                       FailureBlock failure) {
    call("getuserinfoandbooklist", Parameters().set("uid", uid).value(), std::move(success),
         std::move(failure));
}

void ServerAPI::getfollowers(std::string_view uid, const std::optional<NSDate>& datetime,
                             SuccessBlock success, FailureBlock failure) {
    // Built exactly like getwriters; only the endpoint name tells the two requests apart.
    call("getfollowers", Parameters().set("uid", uid).setIf("datetime", datetime).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::getwriters(std::string_view uid, const std::optional<NSDate>& datetime,
                           SuccessBlock success, FailureBlock failure) {
    call("getwriters", Parameters().set("uid", uid).setIf("datetime", datetime).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::follow(std::string_view fid, bool cancel, SuccessBlock success,
                       FailureBlock failure) {
    Parameters parameters;
    parameters.set("fid", fid);
    // Following sends no "cancel" at all rather than a 0; the key appears, as the number 1, only
    // when the follow is to be undone.
    if (cancel) parameters.setValue("cancel", Value(1));
    call("follow", parameters.value(), std::move(success), std::move(failure));
}

void ServerAPI::search(std::string_view text, SuccessBlock success, FailureBlock failure) {
    // The text goes out as typed, neither trimmed nor tested for being empty.
    call("search", Parameters().set("u", text).value(), std::move(success), std::move(failure));
}

void ServerAPI::updateuserinfo(std::string_view userName, const UIImage& avatar,
                               SuccessBlock success, FailureBlock failure) {
    // Confirmed only when the reply holds both "smallavatar" and "largeavatar" with a value;
    // updateuserinfo_np, which sends no picture, is content with a dictionary.
    upload("updateuserinfo", Parameters().set("username", userName).value(), avatar,
           std::move(success), std::move(failure));
}

void ServerAPI::updateuserinfo_np(std::string_view userName, bool removeAvatar,
                                  SuccessBlock success, FailureBlock failure) {
    Parameters parameters;
    parameters.set("username", userName);
    // Sent as the text "1", not as a number like "cancel" in follow, and left out when the avatar
    // is to stay.
    if (removeAvatar) parameters.set("sin", "1");
    call("updateuserinfo_np", parameters.value(), std::move(success), std::move(failure));
}

void ServerAPI::newbook(std::string_view bookName, const std::optional<std::string>& bookId,
                        const UIImage& cover, SuccessBlock success, FailureBlock failure) {
    // "bookid" is sent only when given. Unlike newtextcard, the row names no key that must come
    // back, so a dictionary alone confirms the write.
    upload("newbook", Parameters().set("bookname", bookName).setIf("bookid", bookId).value(), cover,
           std::move(success), std::move(failure));
}

void ServerAPI::newbook_np(std::string_view bookName, const std::optional<std::string>& bookId,
                           SuccessBlock success, FailureBlock failure) {
    // Same keys as newbook; only the cover and the way of sending differ, so a new parameter
    // belongs in both methods and both rows.
    call("newbook_np", Parameters().set("bookname", bookName).setIf("bookid", bookId).value(),
         std::move(success), std::move(failure));
}

void ServerAPI::deletebook(std::string_view bookId, SuccessBlock success, FailureBlock failure) {
    call("deletebook", Parameters().set("bookid", bookId).value(), std::move(success),
         std::move(failure));
}
