/*
 * Fills an empty database with demo rows and draws the pictures those rows name. The tables refer
 * to each other by position: a card or book id is its place in its list, counted from 1, and
 * picture names in the rows must equal those built in seedPictures. The row seeding runs in one
 * transaction and shares an advancing clock and a success flag. Pictures are closures, drawn only
 * when their file is missing. Outside accounts look up existing users, so they are to be added
 * after the users.
 */
#include "tools/devserver/DevSeed.h"

#include <cmath>
#include <functional>
#include <iterator>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "tools/devserver/DevPictures.h"
#include "tools/devserver/DevSecrets.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"

namespace {

// The uid must own the bookid, which counts the books listed in seedIfEmpty from 1: {1, 2} is user
// 1 and the second book. Add new cards at the end, since the collections, likes and comments there
// name cards by number.
struct Card {
    int uid, bookid;
    const char* type;
    const char* content;
    const char* title;   // nullptr: none
    const char* source;  // nullptr: none
    const char* pic;     // nullptr: none
    // A tagid of type 0 in the CMD_VeskTag switch, so a new category here needs its entry there.
    int category;
    double commercialTag;
    // Flags of 0 or 1. A rec of 1 on a card of anyone but user 1 also produces a recommendation
    // notice; of these cards only number 15 does so.
    int original, priv, rec;
};

// In the order they were written; card ids are their positions from 1. The last
// five columns: category, commercial tag, original, private, recommended.
const Card kCards[] = {
    {1, 1, "vkv_0_0_0_0", "行到水穷处，坐看云起时。", nullptr, "王维《终南别业》",
     "seed-card-1.jpg", 0, 0, 0, 0, 1},
    {1, 2, "vkv_0_0_1_0", "人生如逆旅，我亦是行人。", nullptr, "苏轼《临江仙》", nullptr, 1, 0, 0,
     0, 0},
    {1, 1, "vkh_1_1_0_1", "下午在 café 坐到天黑，窗外的雨把整条街写成了一首 poem。", "雨天",
     nullptr, "seed-card-2.jpg", 0, 0, 1, 0, 0},
    {2, 3, "vkv_0_0_0_0", "春眠不觉晓，处处闻啼鸟。", nullptr, "孟浩然《春晓》", nullptr, 0, 0, 0,
     0, 0},
    {2, 3, "vkh_0_1_2_1", "Stay curious. 保持好奇，世界就一直是新的。", nullptr, nullptr, nullptr,
     1, 0, 1, 0, 0},
    {2, 3, "vkv_0_0_0_0", "海内存知己，天涯若比邻。", nullptr, "王勃《送杜少府之任蜀州》",
     "seed-card-3.jpg", 0, 0, 0, 0, 0},
    {3, 4, "vkv_1_0_0_0", "床前明月光，疑是地上霜。", "静夜思", "李白", "seed-card-4.jpg", 0, 0, 0,
     0, 0},
    {3, 4, "vkh_0_1_1_0", "落霞与孤鹜齐飞，秋水共长天一色。", nullptr, "王勃《滕王阁序》", nullptr,
     0, 0, 0, 0, 0},
    {3, 4, "vkh_0_1_0_0", "地铁穿过城市的夜，耳机里循环着一首 old song。", nullptr, nullptr,
     nullptr, 2, 0, 1, 0, 0},
    {4, 5, "vkv_0_0_0_0", "仰观宇宙之大，俯察品类之盛。", nullptr, "王羲之《兰亭集序》",
     "seed-card-5.jpg", 1, 0, 0, 0, 0},
    {4, 5, "vkh_1_1_2_1", "Per aspera ad astra. 循此苦旅，以达星辰。", nullptr, "Latin motto",
     "seed-card-6.jpg", 1, 0, 0, 0, 0},
    {4, 5, "vkv_0_0_0_0", "天街小雨润如酥，草色遥看近却无。", nullptr,
     "韩愈《早春呈水部张十八员外》", nullptr, 0, 0, 0, 1, 0},
    {1, 2, "vkh_0_1_0_1", "在 Brindel 书店遇见一本旧书，扉页上写着：To whoever finds this。",
     nullptr, nullptr, nullptr, 0, 5, 1, 0, 0},
    {2, 3, "vkv_0_0_1_0", "大漠孤烟直，长河落日圆。", nullptr, "王维《使至塞上》", nullptr, 0, 0, 0,
     0, 0},
    {3, 4, "vkv_0_0_0_0", "采菊东篱下，悠然见南山。", nullptr, "陶渊明《饮酒》", "seed-card-7.jpg",
     0, 0, 0, 0, 1},
    {4, 5, "vkh_0_1_0_0", "凌晨四点的 observatory，只有风和我在等一颗 comet。", nullptr, nullptr,
     nullptr, 0, 0, 1, 0, 0},
};

// ---- Pictures ----

struct Rgb {
    // Components run from 0 to 1, as the drawing calls take them; alpha is given at each use.
    double r, g, b;
};

// Each row is used by role: landscapes and avatars run their background from the first colour down
// to the second and draw shapes in the third, while covers run from the second to the third and
// draw in the first.
const Rgb kPalette[][3] = {
    {{0.98, 0.86, 0.70}, {0.85, 0.45, 0.35}, {0.30, 0.25, 0.35}},
    {{0.75, 0.88, 0.95}, {0.35, 0.55, 0.75}, {0.15, 0.25, 0.35}},
    {{0.90, 0.95, 0.85}, {0.45, 0.65, 0.45}, {0.20, 0.30, 0.20}},
    {{0.20, 0.22, 0.40}, {0.95, 0.93, 0.80}, {0.10, 0.10, 0.18}},
    {{0.99, 0.80, 0.60}, {0.90, 0.35, 0.30}, {0.35, 0.20, 0.25}},
    {{0.10, 0.12, 0.25}, {0.85, 0.85, 0.95}, {0.05, 0.05, 0.10}},
    {{0.95, 0.92, 0.75}, {0.80, 0.65, 0.30}, {0.40, 0.45, 0.25}},
};

using Painter = std::function<void(CGContext&, double width, double height, const Rgb* colours)>;

// Sets up a bitmap, lets the painter draw into it and returns the result as an image. A null
// result passes through jpeg or png as an empty optional and ends writePictures with false.
std::shared_ptr<UIImage> paint(size_t width, size_t height, int paletteIndex,
                               const Painter& painter) {
    // The bitmap has no alpha, so a painter must cover the whole area itself; here each one starts
    // with a full-height gradient.
    auto context = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    if (!context) return nullptr;
    // The index wraps around the seven rows: avatar 6 asks for index 7 and gets row 0.
    const Rgb* colours = kPalette[paletteIndex % std::size(kPalette)];
    painter(*context, double(width), double(height), colours);
    return std::make_shared<UIImage>(context->createImage(), 1, UIImageOrientationUp);
}

// The y axis points up, so the gradient starts at y = height for the top colour and ends at 0. It
// is not extended past its ends, so height must be the full picture height or a strip stays
// unpainted.
void fillGradient(CGContext& c, double height, const Rgb& top, const Rgb& bottom) {
    // Two opaque RGBA colours in one flat list, at locations 0 and 1.
    auto gradient = CGGradient::createWithColorComponents(
        CGColorSpace::createDeviceRGB(), {top.r, top.g, top.b, 1, bottom.r, bottom.g, bottom.b, 1},
        {0, 1});
    c.drawLinearGradient(*gradient, {0, height}, {0, 0}, 0);
}

// A landscape: sky, a sun or moon, and two ridges of hills.
void landscape(CGContext& c, double w, double h, const Rgb* colours, int variant) {
    fillGradient(c, h, colours[0], colours[1]);
    c.setRGBFillColor(1, 1, 1, 0.85);
    // The variant gives one of three sizes and one of five positions. For variant 2 at 640 by 400
    // the radius is 400 * 0.14 = 56 and the left edge 640 * 0.4 = 256; the disc's top is then 248
    // + 112 = 360, still inside the picture.
    const double radius = h * (0.10 + 0.02 * (variant % 3));
    c.fillEllipseInRect({{w * (0.2 + 0.1 * (variant % 5)), h * 0.62}, {radius * 2, radius * 2}});
    // The far ridge comes first, paler and higher, so that the near one paints over its lower
    // part.
    for (int ridge = 0; ridge < 2; ++ridge) {
        const Rgb& colour = colours[2];
        c.setRGBFillColor(colour.r, colour.g, colour.b, ridge == 0 ? 0.55 : 0.9);
        c.beginPath();
        c.moveToPoint(0, 0);
        // The wave moves each ridge by at most 0.08 of the height: the far one stays within 0.34
        // to 0.50 and the near one within 0.17 to 0.33, so their outlines cannot cross.
        const double base = h * (ridge == 0 ? 0.42 : 0.25);
        // Seventeen points make sixteen segments; the last one, x = 16, lies exactly on the right
        // edge, so no gap is left there.
        for (int x = 0; x <= 16; ++x) {
            const double px = w * x / 16.0;
            c.addLineToPoint(px, base + h * 0.08 * std::sin(x * 0.9 + variant + ridge * 2.0));
        }
        // Going down to the bottom right corner before closing makes the path enclose everything
        // below the ridge.
        c.addLineToPoint(w, 0);
        c.closePath();
        c.fillPath();
    }
}

// A missing image gives no data rather than a crash, so callers need only test the optional.
std::optional<Data> jpeg(const std::shared_ptr<UIImage>& image) {
    return image ? image->JPEGRepresentation(0.85) : std::nullopt;
}

std::optional<Data> png(const std::shared_ptr<UIImage>& image) {
    return image ? image->PNGRepresentation() : std::nullopt;
}

// An avatar: a coloured disc with a lighter ring.
std::shared_ptr<UIImage> avatar(size_t side, int index) {
    return paint(side, side, index + 1, [](CGContext& c, double w, double h, const Rgb* colours) {
        fillGradient(c, h, colours[0], colours[1]);
        c.setRGBFillColor(colours[2].r, colours[2].g, colours[2].b, 1);
        // The disc spans 0.2 to 0.8 of the side. The ring's stroke is centred on its path and so
        // covers 0.26 to 0.74, which keeps it wholly inside the disc.
        c.fillEllipseInRect({{w * 0.2, h * 0.2}, {w * 0.6, h * 0.6}});
        c.setRGBStrokeColor(1, 1, 1, 0.8);
        c.setLineWidth(w * 0.04);
        c.strokeEllipseInRect({{w * 0.28, h * 0.28}, {w * 0.44, h * 0.44}});
    });
}

// The drawing is deferred in make, so building the list is cheap and pictures already on disk are
// not drawn again.
struct SeedPicture {
    std::string name;
    std::function<std::optional<Data>()> make;
};

// A name changed here must also change in kCards, the books, the splash row and the places that
// build avatar names from a number.
std::vector<SeedPicture> seedPictures() {
    std::vector<SeedPicture> all;
    for (int i = 1; i <= 7; ++i) {
        // The number is captured by value because the closure runs after the loop has ended.
        all.push_back({"seed-card-" + std::to_string(i) + ".jpg", [i] {
                           return jpeg(paint(640, 400, i - 1,
                                             [i](CGContext& c, double w, double h, const Rgb* p) {
                                                 landscape(c, w, h, p, i);
                                             }));
                       }});
    }
    for (int i = 1; i <= 3; ++i) {
        all.push_back({"seed-cover-" + std::to_string(i) + ".jpg", [i] {
                           // Indexes 3 to 5, so the covers take the fourth to sixth palette rows.
                           return jpeg(paint(400, 560, i + 2,
                                             [](CGContext& c, double w, double h, const Rgb* p) {
                                                 fillGradient(c, h, p[1], p[2]);
                                                 c.setRGBFillColor(p[0].r, p[0].g, p[0].b, 0.9);
                                                 // The spine: a full-height band from 12% to 18% of
                                                 // the width.
                                                 c.fillRect({{w * 0.12, 0}, {w * 0.06, h}});
                                                 // Two rules low on the cover, clear of the
                                                 // title the app writes across its middle.
                                                 c.fillRect({{w * 0.3, h * 0.24}, {w * 0.5, 4}});
                                                 c.fillRect({{w * 0.3, h * 0.2}, {w * 0.35, 4}});
                                             }));
                       }});
    }
    // Numbers 1 to 4 are the seeded users' uids; 5 and 6 serve the outside accounts that have no
    // user yet.
    for (int i = 1; i <= 6; ++i) {
        all.push_back(
            {"seed-avatar-" + std::to_string(i) + ".png", [i] { return png(avatar(200, i)); }});
        // The small version shares the index, hence the colours, and all its measures are
        // fractions of the side, so it is the same picture at 66 pixels.
        all.push_back(
            {"seed-avatar-" + std::to_string(i) + "-s.png", [i] { return png(avatar(66, i)); }});
    }
    all.push_back({"seed-splash.jpg", [] {
                       return jpeg(
                           paint(750, 1334, 3, [](CGContext& c, double w, double h, const Rgb* p) {
                               landscape(c, w, h, p, 2);
                           }));
                   }});
    return all;
}

}  // namespace

const std::vector<DevSeed::MailAccount>& DevSeed::mailAccounts() {
    // These uids and the nonzero ones in platformAccounts go into the same users table, so they
    // must not overlap. seedIfEmpty makes uid 1 the editor. The list is built at the first call
    // and lives until the program ends, so references to it stay valid.
    static const std::vector<MailAccount> accounts = {
        {"lin@vesk.test", "linjian-2015", "林间", 1},
        {"kestrel@vesk.test", "kestrel-2015", "Kestrel", 2},
    };
    return accounts;
}

const std::vector<DevSeed::PlatformAccount>& DevSeed::platformAccounts() {
    static const std::vector<PlatformAccount> accounts = {
        {2, "lmu-nanfeng-0003", "lm-token-nanfeng", "南风", 3},
        {3, "5820014", "vz-token-orion", "Orion", 4},
        {2, "lmu-newcomer-0009", "lm-token-newcomer", "晓雾", 0},
        {3, "5820099", "vz-token-newcomer", "Comet", 0},
    };
    return accounts;
}

const std::vector<DevSeed::OutsideAccount>& DevSeed::outsideAccounts() {
    // Where an identity also stands in platformAccounts, its platuid and uid must agree:
    // "lmu-nanfeng-0003" is user 3 in both. The avatar number must be one that seedPictures draws,
    // 1 to 6.
    static const std::vector<OutsideAccount> accounts = {
        {2, "lin", "lmu-lin-0001", "olm-7c1e9a0001", "林间", "F", 1, 1},
        {2, "kestrel", "lmu-kestrel-0002", "olm-7c1e9a0002", "Kestrel", "M", 2, 2},
        {2, "nanfeng", "lmu-nanfeng-0003", "olm-7c1e9a0003", "南风", "F", 3, 3},
        {2, "newcomer", "lmu-newcomer-0009", "olm-7c1e9a0009", "晓雾", "F", 5, 0},
        {3, "lin", "5820001", "", "林间", "F", 1, 1},
        {3, "kestrel", "5820002", "", "Kestrel", "M", 2, 2},
        {3, "orion", "5820014", "", "Orion", "M", 4, 4},
        {3, "comet", "5820099", "", "Comet", "M", 6, 0},
    };
    return accounts;
}

bool DevSeed::seedOutsideAccounts(DevStore& store, std::string* error) {
    for (const OutsideAccount& a : outsideAccounts()) {
        const std::string picture = "seed-avatar-" + std::to_string(a.avatar);
        // The subselect gives NULL when no user has that uid, as for the newcomers with uid 0. A
        // row that conflicts with a stored one is skipped, not updated, so a repeated call can add
        // what an interrupted one left out.
        if (!store.run(
                "INSERT OR IGNORE INTO outside_accounts(actype, account, platuid, openid,"
                " nickname, gender, avatar, small_avatar, uid)"
                " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, (SELECT uid FROM users WHERE uid = ?9))",
                {a.actype, a.account, a.platuid, a.openid, a.nickname, a.gender, picture + ".png",
                 picture + "-s.png", a.uid})) {
            if (error) *error = "cannot add the outside accounts: " + store.lastError();
            return false;
        }
    }
    return true;
}

bool DevSeed::writePictures(const DevPictures& pictures) {
    for (const SeedPicture& picture : seedPictures()) {
        // Only the name is compared: a changed drawing does not replace a file written earlier
        // until that file is deleted.
        if (pictures.exists(picture.name)) continue;
        std::optional<Data> bytes = picture.make();
        // Stops at the first failure. Files already written stay, and the next call goes on with
        // the missing ones.
        if (!bytes || !pictures.write(picture.name, *bytes)) return false;
    }
    return true;
}

bool DevSeed::seedIfEmpty(DevStore& store, int passwordIterations, std::string* error) {
    // The users stand for the whole content: all rows below are committed together, so a database
    // with users is taken as filled.
    if (store.integer("SELECT count(*) FROM users") > 0) return true;
    // Everything happened in the last thirty days, one event every few hours, so
    // the order of ids and times agree.
    int64_t clock = static_cast<int64_t>(std::floor(Clock::wallTime())) - 30 * 24 * 3600;
    // Each tick is 11,820 seconds. The forty ticks below add up to about five and a half days, and
    // some 219 would fit before the times reached the present.
    auto tick = [&clock] { return clock += 3 * 3600 + 17 * 60; };
    bool good = store.begin();
    // After the first failure the remaining statements are skipped, so lastError still describes
    // the one that failed. A failed begin skips them all.
    auto run = [&](std::string_view sql, DevStore::Args args = {}) {
        good = good && store.run(sql, args);
    };

    // Users, their books and the outside platforms' accepted tokens.
    for (const MailAccount& a : mailAccounts()) {
        const bool lin = a.uid == 1;
        // The digest is computed anew for each account, so passwordIterations sets most of the
        // time seeding spends here. The "5" given to lin is the tagid of the commercial tag in the
        // switches below.
        run("INSERT INTO users(uid, actype, mail, password, username, gender, small_avatar,"
            " large_avatar, editor, commercial_tags, created) VALUES(?1, 1, ?2, ?3, ?4, ?5, ?6, ?7,"
            " ?8, ?9, ?10)",
            {a.uid, a.mail, DevSecrets::passwordDigest(a.password, passwordIterations), a.username,
             lin ? "F" : "M", "seed-avatar-" + std::to_string(a.uid) + "-s.png",
             "seed-avatar-" + std::to_string(a.uid) + ".png", lin ? 1 : 0, lin ? "5" : "", tick()});
    }
    for (const PlatformAccount& a : platformAccounts()) {
        run("INSERT INTO platform_tokens(actype, platuid, token_digest) VALUES(?1, ?2, ?3)",
            {a.actype, a.platuid, DevSecrets::tokenDigest(a.accessToken)});
        // The token is stored before this check, so an unregistered identity is already accepted
        // although it has no user row.
        if (a.uid == 0) continue;
        run("INSERT INTO users(uid, actype, platuid, username, gender, small_avatar, large_avatar,"
            " created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {a.uid, a.actype, a.platuid, a.username, a.actype == 3 ? "M" : "F",
             "seed-avatar-" + std::to_string(a.uid) + "-s.png",
             "seed-avatar-" + std::to_string(a.uid) + ".png", tick()});
    }
    struct Book {
        int uid;
        const char* name;
        const char* cover;
    };
    // The order fixes the book ids that kCards and the collect calls use; insert new books at the
    // end.
    const Book books[] = {{1, "山水之间", "seed-cover-1.jpg"},
                          {1, "夜读", nullptr},
                          {2, "路上", "seed-cover-2.jpg"},
                          {3, "风物", nullptr},
                          {4, "星图", "seed-cover-3.jpg"}};
    int bookid = 0;
    for (const Book& b : books) {
        run("INSERT INTO books(bookid, uid, name, cover, created) VALUES(?1, ?2, ?3, ?4, ?5)",
            {++bookid, b.uid, b.name, b.cover ? Value(b.cover) : Value(), tick()});
    }

    // Follows, cards, collections, likes and comments, with the notices they cause.
    auto notice = [&](int uid, int type, int actor, Value cardid, Value book, Value content) {
        // Takes the clock without advancing it, so a notice carries the time of the event before
        // it; call it after that event's tick.
        run("INSERT INTO notices(uid, type, actor, cardid, bookid, content, created)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            {uid, type, actor, cardid, book, content, clock});
    };
    auto follow = [&](int uid, int fid) {
        run("INSERT INTO follows(uid, fid, created) VALUES(?1, ?2, ?3)", {uid, fid, tick()});
        // The notice goes to the followed user, fid, with the follower as actor.
        notice(fid, kNoticeFollow, uid, Value(), Value(), Value());
    };
    for (auto [uid, fid] : {std::pair{1, 2}, {1, 3}, {2, 1}, {3, 1}, {4, 1}, {2, 4}, {3, 4}})
        follow(uid, fid);
    int cardid = 0;
    for (const Card& c : kCards) {
        auto text = [](const char* t) { return t ? Value(t) : Value(); };
        // One tick for the card, its place in the book and its feed entry, so the three carry the
        // same time.
        const int64_t created = tick();
        run("INSERT INTO cards(cardid, uid, bookid, type, content, title, source, pic, category,"
            " commercial_tag, original, priv, rec, created)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
            {++cardid, c.uid, c.bookid, c.type, c.content, text(c.title), text(c.source),
             text(c.pic), c.category, c.commercialTag, c.original, c.priv, c.rec, created});
        run("INSERT INTO book_cards(bookid, cardid, added) VALUES(?1, ?2, ?3)",
            {c.bookid, cardid, created});
        // Kind 0 is a card its author wrote; collect adds entries of kind 1, whose actor is the
        // collector.
        run("INSERT INTO feed(kind, cardid, actor, bookid, created) VALUES(0, ?1, ?2, ?3, ?4)",
            {cardid, c.uid, c.bookid, created});
    }
    // The editor lin (uid 1) put the recommended cards of others on the home feed.
    for (size_t i = 0; i < std::size(kCards); ++i)
        if (kCards[i].rec == 1 && kCards[i].uid != 1)
            notice(kCards[i].uid, kNoticeRecommended, 1, int(i + 1), Value(), Value());
    // The card number counts from 1, hence card - 1 to find the owner, and the book must belong to
    // uid. Nothing here stops a notice to oneself, so pass only cards of other users.
    auto collect = [&](int uid, int card, int book) {
        run("INSERT INTO book_cards(bookid, cardid, added) VALUES(?1, ?2, ?3)",
            {book, card, tick()});
        run("INSERT INTO feed(kind, cardid, actor, bookid, created) VALUES(1, ?1, ?2, ?3, ?4)",
            {card, uid, book, clock});
        notice(kCards[card - 1].uid, kNoticeCollect, uid, card, book, Value());
    };
    // User 2 puts card 1 into book 3, their own; user 1, who wrote the card, gets the notice.
    collect(2, 1, 3);
    collect(3, 11, 4);
    collect(1, 8, 2);
    // Likes have no time of their own and do not tick; their notices share the time of the last
    // collection.
    for (auto [uid, card] : {std::pair{2, 1}, {3, 1}, {4, 1}, {1, 6}, {1, 7}, {2, 15}}) {
        run("INSERT INTO likes(uid, cardid) VALUES(?1, ?2)", {uid, card});
        if (kCards[card - 1].uid != uid)
            notice(kCards[card - 1].uid, kNoticeSameFeeling, uid, card, Value(), Value());
    }
    run("INSERT INTO dislikes(uid, cardid) VALUES(4, 5)");
    // A receiver of 0 means a comment on the card itself: it is stored as NULL and the card's
    // owner is told. Otherwise only the receiver is told: in comment(1, 1, 2) user 1 answers user
    // 2, who gets the reply notice.
    auto comment = [&](int uid, int card, int receiver, const char* content) {
        run("INSERT INTO comments(cardid, uid, receiver, content, created) VALUES(?1, ?2, ?3, ?4, "
            "?5)",
            {card, uid, receiver ? Value(receiver) : Value(), content, tick()});
        if (receiver)
            notice(receiver, kNoticeReply, uid, card, Value(), content);
        else
            notice(kCards[card - 1].uid, kNoticeComment, uid, card, Value(), content);
    };
    comment(2, 1, 0, "好一个坐看云起。");
    comment(1, 1, 2, "谢谢，one of my favourites。");
    comment(1, 7, 0, "今晚的月亮正好。");
    comment(3, 11, 0, "Ad astra! 星辰大海。");
    comment(4, 3, 0, "雨天最适合读诗。");

    // The server-driven switches: the four public categories and one commercial tag.
    auto tag = [](double id, const char* name, int type) {
        return Value::dictionary({{"tagid", id}, {"tagname", name}, {"tagtype", type}});
    };
    const std::pair<const char*, Value> switches[] = {
        {"CMD_CMDVersion", 1},
        {"CMD_ShowLikeButton", 1},
        {"CMD_VeskTag", Value::array({tag(0, "文字", 0), tag(1, "语录", 0), tag(2, "歌词", 0),
                                      tag(3, "电影", 0), tag(5, "Brindel 书店", 1)})},
        {"CMD_ShowOfficalAccountFans", 0},
        {"CMD_ShowLumechat", 0},
        {"CMD_ShowVozo", 1},
        {"CMD_ShowSponsor", 0},
        {"CMD_SplashText", "「记录字句，发现Brindel」"},
    };
    for (const auto& [key, value] : switches) {
        // Fragments must be allowed because the plain numbers and the splash text are not arrays
        // or dictionaries, which JSON serialization otherwise demands at the top level.
        std::optional<Data> json = NSJSONSerialization::dataWithJSONObject(
            value, NSJSONSerialization::NSJSONWritingFragmentsAllowed);
        run("INSERT INTO switches(key, json) VALUES(?1, ?2)", {key, json ? json->toString() : ""});
    }
    // The clock stands about 24.5 days in the past here, so the splash is already within its
    // period and has some 340 days left.
    run("INSERT INTO splash(splashid, pic, starts, ends, showtimes) VALUES(1, ?1, ?2, ?3, 3)",
        {"seed-splash.jpg", clock, clock + 365 * 24 * 3600});

    if (!good) {
        // The message is read before the rollback, which is a database operation itself and could
        // replace it.
        if (error) *error = "seeding failed: " + store.lastError();
        store.rollback();
        return false;
    }
    return store.commit();
}
