#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class Book;
class HNHTTPRequestOperation;
class TextCard;
class UIImage;
class User;

// The application server's endpoints as the app uses them: a table of every endpoint with its
// method, the parameters it takes and the top-level reply keys the app reads, and one call per
// endpoint, named after it, that builds its parameters and sends it the way the table says
// through QVHttpJsonOperationManager::sharedManager().
//
//     ServerAPI::getfeeds(lastCard->feedId,
//         [](const Value& reply) { ... reply["textcardlist"] ... },
//         [](const ServerAPI::Failure& failure) { show(failure.message()); });
//
// Methods: GET puts the parameters in the query, POST in a form body; both add "v" = 2.
// Multipart uploads send the parameters as text parts plus the picture part "pic" and no "v";
// each has a twin named "<name>_np" for the same change without a picture.
// Paging: a first page is asked for without a position, a further one with the position of the
// last item shown (the optional arguments named after the keys: "ltid", "bnid", "datetime",
// "i"). Dates travel in QVDatetimeKit's shared format.
//
// Outcomes: exactly one block runs, on the main queue, never inside the call; a block not given
// is not called. A reply is a JSON object: success receives it (a read's reply with an empty
// body reads as an empty object); any other reply, a write's reply that does not confirm the
// change (replyConfirms), transport failures, refused status codes and bodies that do not
// parse reach failure. Nothing is retried or shown here.
// Thread: calls may be made from any thread; the first server call of a run belongs on the
// main thread (QVHttpJsonOperationManager::sharedManager starts the network monitor).
class ServerAPI {
public:
    enum class Method { GET, POST, Multipart };

    // One endpoint of the table.
    struct Endpoint {
        std::string_view name;  // relative to the server's base URL
        Method method;
        // Parameters every call sends ("v" aside), and those sent when they apply (a further
        // page, an edit, a reply to someone, a picture removed).
        std::vector<std::string_view> parameters;
        std::vector<std::string_view> optionalParameters;
        // The reply's top-level keys the app reads. A key whose value would be empty may be
        // left out by the server (a card without a picture has no "picpath").
        std::vector<std::string_view> replyKeys;
        // "card" or "book" when the reply is itself such an object (for "newbook": a new
        // book; an edited one answers "picpath"); empty otherwise.
        std::string_view replyObject;
        // For a write (a call that changes what the server keeps): the reply keys that must
        // be there for the change to count as made. Its reply must be a JSON object holding
        // them; an empty body says nothing of the change and fails. nullopt for the others.
        std::optional<std::vector<std::string_view>> writeConfirmation;
    };

    // Why a call failed.
    struct Failure {
        // The request's operation; null when no request was made (it could not be built, or
        // the picture of an upload could not be encoded).
        std::shared_ptr<HNHTTPRequestOperation> operation;
        NSError error;
        // The text for the user: the server's "errormsg" of a status-400 reply, else
        // QVHttpJsonOperationManager::kDefaultErrorString ("sorry,请重试 :(").
        std::string message() const;
        // The HTTP status of the reply; 0 when there was none.
        int64_t statusCode() const;
    };

    using SuccessBlock = std::function<void(const Value& reply)>;
    using FailureBlock = std::function<void(const Failure& failure)>;

    // Errors of this layer (the domain "ServerAPI"); others come from the HTTP layer.
    static constexpr const char* kErrorDomain = "ServerAPI";
    static constexpr int64_t kReplyNotAnObjectError = 1;  // a reply that is not a JSON object
    static constexpr int64_t kUnknownEndpointError = 2;   // a name the table does not hold

    // Every endpoint, in the order of the table.
    static const std::vector<Endpoint>& catalogue();
    // The endpoint of that name, or nullptr.
    static const Endpoint* endpoint(std::string_view name);
    // Whether the decoded reply (nullptr: none, as for an empty body) of the endpoint tells
    // that the call was carried out: any reply of a read; for a write a JSON object holding
    // every key of its writeConfirmation with a value (not null, not an empty text).
    static bool replyConfirms(const Endpoint& endpoint, const Value* reply);

    // Sends the endpoint with the caller's parameters (a dictionary, or null for none) by the
    // table's method. Debug builds check the parameters against the table. For a multipart
    // endpoint use upload(). An unknown name sends nothing and fails with
    // kUnknownEndpointError.
    static void call(std::string_view name, const Value& parameters, SuccessBlock success,
                     FailureBlock failure);
    // A multipart endpoint: the parameters and the picture
    // (QVHttpJsonOperationManager::httpPostPictureByMultipart).
    static void upload(std::string_view name, const Value& parameters, const UIImage& picture,
                       SuccessBlock success, FailureBlock failure);

    // ---- Session and login. Replies of the logins: "user", "booklist". ----
    // Revalidates a Lumechat or Vozo login: user.checkSessionParams() ("a", "t").
    static void checksession(const User& user, SuccessBlock success, FailureBlock failure);
    // Revalidates an own-account login: user.veskCheckSessionParams() ("e", "a").
    static void veskchecksession(const User& user, SuccessBlock success, FailureBlock failure);
    // Own-account login: user.veskLoginParamsWithAccount(account, password) ("ac", "p",
    // "username").
    static void vesklogin(const User& user, std::string_view account, std::string_view password,
                          SuccessBlock success, FailureBlock failure);
    // The login screen's own-account login: "ac", "p" only.
    static void vesklogin(std::string_view account, std::string_view password, SuccessBlock success,
                          FailureBlock failure);
    static void veskregister(std::string_view account, std::string_view password,
                             std::string_view userName, SuccessBlock success, FailureBlock failure);
    // Login with a Lumechat or Vozo identity: user.thirdPartyLoginParams() and "accesstoken" =
    // user.accessToken, the outside platform's token, by which the server verifies the login.
    static void loginfromotherplatform(const User& user, SuccessBlock success,
                                       FailureBlock failure);

    // ---- Server-driven switches and splash pictures. ----
    // "cmdversion"; reply "veskcmd".
    static void getcmd(int64_t cmdVersion, SuccessBlock success, FailureBlock failure);
    // "splashid" (the last entry's, when any), "screenwidth" (pixels, a number); reply
    // "splashlist".
    static void getsplashscreen(const std::optional<std::string>& splashId, double screenWidth,
                                SuccessBlock success, FailureBlock failure);

    // ---- Notices. ----
    // "anid" = the newest notice id held, or, with none held, "datetime" = the time of the last
    // check as stored; reply "noticount".
    static void getnoticecount(const std::optional<std::string>& anid, std::string_view datetime,
                               SuccessBlock success, FailureBlock failure);
    // Refresh: "anid" = the newest id held (nothing when none); more: "bnid" = the oldest id
    // shown. Reply "noticelist".
    static void getnoticelist(const std::optional<std::string>& anid,
                              const std::optional<std::string>& bnid, SuccessBlock success,
                              FailureBlock failure);

    // ---- Cards. Lists answer "textcardlist". ----
    // More: "ltid" = the feedId of the last card shown.
    static void getfeeds(const std::optional<std::string>& ltid, SuccessBlock success,
                         FailureBlock failure);
    // "cardid"; the reply is the card object.
    static void gettextcard(std::string_view cardId, SuccessBlock success, FailureBlock failure);
    // "uid" / "bookid"; more: + "datetime" of the last card.
    static void gettextcardbyuser(std::string_view uid, const std::optional<NSDate>& datetime,
                                  SuccessBlock success, FailureBlock failure);
    static void gettextcardsinbook(std::string_view bookId, const std::optional<NSDate>& datetime,
                                   SuccessBlock success, FailureBlock failure);
    // More: "i" = the last card id.
    static void getoriginaltextcard(const std::optional<std::string>& i, SuccessBlock success,
                                    FailureBlock failure);
    // "category" = a category id (TextCategoryManager's text), or none for all cards.
    static void getalltextcard(const std::optional<std::string>& category,
                               const std::optional<std::string>& i, SuccessBlock success,
                               FailureBlock failure);
    // "commercialtag" = the tag id as TextCategoryManager's text, as "category" above.
    static void getcommercialtagtextcarad(std::string_view commercialTag,
                                          const std::optional<std::string>& i, SuccessBlock success,
                                          FailureBlock failure);
    // A new or edited card: card.parametersForNewTextCard(); reply "textcardid", "picpath".
    static void newtextcard(const TextCard& card, const UIImage& picture, SuccessBlock success,
                            FailureBlock failure);
    static void newtextcard_np(const TextCard& card, SuccessBlock success, FailureBlock failure);
    // "cardid"; no reply key read.
    static void deletecard(std::string_view cardId, SuccessBlock success, FailureBlock failure);
    static void newlike(std::string_view cardId, SuccessBlock success, FailureBlock failure);
    static void cancellike(std::string_view cardId, SuccessBlock success, FailureBlock failure);
    // Reply "l": 1 or more when the signed-in user likes the card.
    static void checkliked(std::string_view cardId, SuccessBlock success, FailureBlock failure);
    static void dislikecard(std::string_view cardId, SuccessBlock success, FailureBlock failure);
    // Editors: "rec" = 1 to recommend, 0 to withdraw; "bury" = 2 to bury, 0 to withdraw.
    static void recommandcard(std::string_view cardId, bool recommend, SuccessBlock success,
                              FailureBlock failure);
    static void burycard(std::string_view cardId, bool bury, SuccessBlock success,
                         FailureBlock failure);

    // ---- Comments and collections. ----
    // "cardid"; more: + "ltid" = the last comment id. Reply "commentlist".
    static void getcommentbycard(std::string_view cardId, const std::optional<std::string>& ltid,
                                 SuccessBlock success, FailureBlock failure);
    // The signed-in user's comments; more: "ltid". Reply "commentlist".
    static void getcommentbyuser(const std::optional<std::string>& ltid, SuccessBlock success,
                                 FailureBlock failure);
    // "content", "cardid", and "receiverid" when the comment replies to someone.
    static void newcomment(std::string_view content, std::string_view cardId,
                           const std::optional<std::string>& receiverId, SuccessBlock success,
                           FailureBlock failure);
    static void deletecomment(std::string_view commentId, SuccessBlock success,
                              FailureBlock failure);
    // "cardid"; more: + "datetime" = the last record's datetime. Reply "collectrecordlist".
    static void getcollectrecord(std::string_view cardId, const std::optional<NSDate>& datetime,
                                 SuccessBlock success, FailureBlock failure);
    // Collects the card into one of the collector's books: "cardid", "collectuid",
    // "collectun", "collectbookid", "collectbn".
    static void collectcard(std::string_view cardId, const User& collector, const Book& book,
                            SuccessBlock success, FailureBlock failure);

    // ---- Users and books. ----
    // "uid"; reply "user", "booklist".
    static void getuserinfoandbooklist(std::string_view uid, SuccessBlock success,
                                       FailureBlock failure);
    // "uid"; more: + "datetime" = the last user's followDatetime. Reply "userlist".
    static void getfollowers(std::string_view uid, const std::optional<NSDate>& datetime,
                             SuccessBlock success, FailureBlock failure);
    static void getwriters(std::string_view uid, const std::optional<NSDate>& datetime,
                           SuccessBlock success, FailureBlock failure);
    // "fid"; with cancel also "cancel" = 1 (unfollow).
    static void follow(std::string_view fid, bool cancel, SuccessBlock success,
                       FailureBlock failure);
    // "u"; reply "userlist".
    static void search(std::string_view text, SuccessBlock success, FailureBlock failure);
    // The own name with a new avatar; reply "smallavatar", "largeavatar".
    static void updateuserinfo(std::string_view userName, const UIImage& avatar,
                               SuccessBlock success, FailureBlock failure);
    // The own name; with removeAvatar also "sin" = "1". Reply as updateuserinfo; an avatar
    // that is gone is answered without the two keys.
    static void updateuserinfo_np(std::string_view userName, bool removeAvatar,
                                  SuccessBlock success, FailureBlock failure);
    // A new book ("bookname"), or an edited one (+ "bookid"), with a cover. A new book is
    // answered with the book object, an edited one with "picpath".
    static void newbook(std::string_view bookName, const std::optional<std::string>& bookId,
                        const UIImage& cover, SuccessBlock success, FailureBlock failure);
    static void newbook_np(std::string_view bookName, const std::optional<std::string>& bookId,
                           SuccessBlock success, FailureBlock failure);
    static void deletebook(std::string_view bookId, SuccessBlock success, FailureBlock failure);
};
