/*
 * Keeps one SQLite connection and turns SQL with bound arguments into lists of Value dictionaries.
 * open makes the connection, sets the busy time-out, then creates the schema, and hands the store
 * out only when the opening and the schema worked. Queries and writes meet in rows, which
 * prepares, binds, steps and finalises a statement within the call; row, integer and run are thin
 * layers over it. SQL errors are not thrown: fail records them in lastError_ and failed_ while the
 * caller gets an empty result, so failed() has to be asked to tell an error from no data.
 */
#include "tools/devserver/DevStore.h"

#include <sqlite3.h>

namespace {

// The whole schema. Times are seconds since 1970. A picture column holds the name
// of a file in the picture folder, or an outside http(s) address (avatars of
// outside-platform users). Deleting a book deletes its cards; deleting a card
// deletes everything that hangs on it (foreign keys with cascades).
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS users(
    uid INTEGER PRIMARY KEY,
    actype INTEGER NOT NULL,               -- 1 own e-mail account, 2 Lumechat, 3 Vozo
    mail TEXT UNIQUE,                      -- own accounts, lower case
    password TEXT,                         -- salted digest, never the password
    platuid TEXT,                          -- id on the outside platform
    username TEXT NOT NULL,
    gender TEXT NOT NULL DEFAULT 'F',
    small_avatar TEXT,
    large_avatar TEXT,
    editor INTEGER NOT NULL DEFAULT 0,
    commercial_tags TEXT NOT NULL DEFAULT '',  -- tag ids joined by "_"
    created INTEGER NOT NULL,
    UNIQUE(actype, platuid));
CREATE TABLE IF NOT EXISTS platform_tokens(
    actype INTEGER NOT NULL,
    platuid TEXT NOT NULL,
    token_digest TEXT NOT NULL,
    PRIMARY KEY(actype, platuid, token_digest));
-- Accounts of the outside login services (2 Lumechat, 3 Vozo) that their apps on the
-- phone sign in as, with the profile each service shows; uid is the user the identity
-- signs in (null until its first login makes one).
CREATE TABLE IF NOT EXISTS outside_accounts(
    actype INTEGER NOT NULL,
    account TEXT NOT NULL,                 -- the name the service's app signs in as
    platuid TEXT NOT NULL,                 -- Lumechat's unionid, Vozo's uid
    openid TEXT NOT NULL,                  -- Lumechat's id of the user for the app
    nickname TEXT NOT NULL,
    gender TEXT NOT NULL,                  -- 'M' or 'F'
    avatar TEXT,                           -- picture names, large and small
    small_avatar TEXT,
    uid INTEGER REFERENCES users ON DELETE SET NULL,
    PRIMARY KEY(actype, platuid),
    UNIQUE(actype, account));
-- Authorization codes and access tokens the outside services gave out, as digests.
-- A code counts once: used marks it spent.
CREATE TABLE IF NOT EXISTS outside_grants(
    digest TEXT PRIMARY KEY,
    kind TEXT NOT NULL,                    -- 'code' or 'token'
    actype INTEGER NOT NULL,
    platuid TEXT NOT NULL,
    client TEXT NOT NULL,                  -- the app id or app key it was given to
    expires INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions(
    token_digest TEXT PRIMARY KEY,
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS books(
    bookid INTEGER PRIMARY KEY,
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    name TEXT NOT NULL,
    cover TEXT,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS cards(
    cardid INTEGER PRIMARY KEY,
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    bookid INTEGER NOT NULL REFERENCES books ON DELETE CASCADE,  -- the origin book
    type TEXT NOT NULL,
    content TEXT NOT NULL,
    title TEXT,
    source TEXT,
    pic TEXT,
    category INTEGER NOT NULL DEFAULT 0,
    commercial_tag REAL NOT NULL DEFAULT 0,
    original INTEGER NOT NULL DEFAULT 0,
    priv INTEGER NOT NULL DEFAULT 0,       -- 0 public, 1 private, 2 buried
    rec INTEGER NOT NULL DEFAULT 0,
    black INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL);
-- A card's place in its origin book and in every book it was collected into.
CREATE TABLE IF NOT EXISTS book_cards(
    bookid INTEGER NOT NULL REFERENCES books ON DELETE CASCADE,
    cardid INTEGER NOT NULL REFERENCES cards ON DELETE CASCADE,
    added INTEGER NOT NULL,
    PRIMARY KEY(bookid, cardid));
CREATE INDEX IF NOT EXISTS book_cards_card ON book_cards(cardid);
CREATE TABLE IF NOT EXISTS likes(
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    cardid INTEGER NOT NULL REFERENCES cards ON DELETE CASCADE,
    PRIMARY KEY(uid, cardid));
CREATE TABLE IF NOT EXISTS dislikes(
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    cardid INTEGER NOT NULL REFERENCES cards ON DELETE CASCADE,
    PRIMARY KEY(uid, cardid));
CREATE TABLE IF NOT EXISTS comments(
    commentid INTEGER PRIMARY KEY,
    cardid INTEGER NOT NULL REFERENCES cards ON DELETE CASCADE,
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    receiver INTEGER REFERENCES users ON DELETE SET NULL,
    content TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comments_card ON comments(cardid);
CREATE TABLE IF NOT EXISTS follows(        -- uid follows fid
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    fid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    created INTEGER NOT NULL,
    PRIMARY KEY(uid, fid));
CREATE TABLE IF NOT EXISTS feed(           -- kind 0: card written, 1: card collected
    feedid INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    cardid INTEGER NOT NULL REFERENCES cards ON DELETE CASCADE,
    actor INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    bookid INTEGER NOT NULL REFERENCES books ON DELETE CASCADE,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS notices(        -- type: the kNotice* numbers of DevWire.h
    notiid INTEGER PRIMARY KEY,
    uid INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    type INTEGER NOT NULL,
    actor INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
    cardid INTEGER REFERENCES cards ON DELETE CASCADE,
    bookid INTEGER REFERENCES books ON DELETE CASCADE,
    content TEXT,
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS notices_user ON notices(uid, notiid);
CREATE TABLE IF NOT EXISTS switches(key TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS splash(
    splashid INTEGER PRIMARY KEY,
    pic TEXT NOT NULL,
    starts INTEGER NOT NULL,
    ends INTEGER NOT NULL,
    showtimes INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
-- The feedback service's stand-in: the devices it gave a uid (by their device id), and
-- the threads' messages and replies. Its times are milliseconds since 1970.
CREATE TABLE IF NOT EXISTS feedback_devices(
    uid TEXT PRIMARY KEY,
    oid TEXT NOT NULL UNIQUE,
    contact TEXT,                          -- the contact details as the library sent them
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS feedback_items(
    reply_id TEXT PRIMARY KEY,
    feedback_id TEXT NOT NULL,             -- the thread: its first message's reply id
    uid TEXT NOT NULL,
    type TEXT NOT NULL,                    -- 'user_reply' or 'dev_reply'
    content TEXT NOT NULL DEFAULT '',
    pic TEXT,                              -- a photo's name in the picture folder
    created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_items_thread ON feedback_items(feedback_id, created_at);
)sql";

// Lets a unique_ptr own a prepared statement, so rows finalises it on whichever path it leaves. A
// statement left open would make sqlite3_close refuse to close the connection.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Goes by the type of the value in this row, not by the column's declared type, since SQLite types
// values one by one. The statement must be standing on a row.
Value columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return Value(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(statement, column));
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // The text is fetched before its length: sqlite3_column_text may convert the value,
            // and sqlite3_column_bytes then counts the converted form. The pointer does not
            // outlive the next step, hence the copy into a string.
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The explicit length keeps zero bytes inside a value, where a C string would end. A
            // null pointer is replaced because std::string cannot be built from one.
            return Value(std::string(text ? text : "",
                                     static_cast<size_t>(sqlite3_column_bytes(statement, column))));
        }
        default:
            return Value();
    }
}

}  // namespace

std::unique_ptr<DevStore> DevStore::open(const std::string& path, std::string* error,
                                         int busyTimeoutMs) {
    sqlite3* db = nullptr;
    // FULLMUTEX serialises single calls on the connection. It does not protect a pair such as an
    // INSERT followed by lastInsertId(), which still needs one thread at a time.
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle with the detailed message. The handle is
        // null when SQLite could not allocate it, and then the general text of the code has to do.
        if (error) *error = std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + path;
        // Even the handle of a failed open must be closed, and only after its message is copied.
        // Closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the schema is made, because that step may already meet another connection's lock
    // and would otherwise fail at once.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // The private constructor rules out make_unique. From here the store owns db, so the early
    // return below closes it through the destructor.
    std::unique_ptr<DevStore> store(new DevStore(db));
    if (!store->createSchema()) {
        if (error) *error = store->lastError() + ": " + path;
        return nullptr;
    }
    return store;
}

DevStore::~DevStore() { sqlite3_close(db_); }

// Needed at each open, for existing databases too: foreign_keys is a setting of the connection,
// not saved in the file, and the cascades depend on it. Tables are made only when missing, so a
// column added to kSchema does not reach a table that already exists.
bool DevStore::createSchema() {
    char* message = nullptr;
    // sqlite3_exec runs the whole script, whereas rows would compile only its first statement.
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        // fail keeps its own copy of the text, so SQLite's buffer can be released right after,
        // with sqlite3_free because SQLite allocated it.
        fail(message ? message : "schema failed");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Runs the first statement in sql; text after it is not executed. A failure returns an empty list,
// just as a query without matches does. An older lastError_ is not cleared here, only in run.
std::vector<Value> DevStore::rows(std::string_view sql, Args args) {
    std::vector<Value> result;
    sqlite3_stmt* raw = nullptr;
    // The length is passed because a string_view need not end in a zero byte.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        fail(sqlite3_errmsg(db_));
        return result;
    }
    Statement statement(raw);
    // SQLite numbers parameters from 1, so the first argument becomes ?1. A parameter left without
    // an argument reads as NULL.
    int index = 1;
    for (const Value& arg : args) {
        switch (arg.type()) {
            case Value::Type::Null:
                sqlite3_bind_null(raw, index);
                break;
            case Value::Type::Bool:
            case Value::Type::Integer:
                sqlite3_bind_int64(raw, index, arg.integerValue());
                break;
            case Value::Type::Real:
                sqlite3_bind_double(raw, index, arg.doubleValue());
                break;
            // Other types are bound as text. The local string dies with this block, before
            // sqlite3_step reads it, so SQLITE_TRANSIENT has SQLite take its own copy.
            default: {
                std::string text = arg.stringValue();
                sqlite3_bind_text(raw, index, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        ++index;
    }
    const int columns = sqlite3_column_count(raw);
    int rc;
    // A plain INSERT, UPDATE or DELETE reaches SQLITE_DONE without giving a row, so the body is
    // skipped. rc outlives the loop to tell the end of the data from an error.
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        Value::Dictionary row;
        row.reserve(static_cast<size_t>(columns));
        // The keys are the result's column names, so a computed or renamed column needs AS to get
        // a dependable key.
        for (int c = 0; c < columns; ++c) row.set(sqlite3_column_name(raw, c), columnValue(raw, c));
        result.emplace_back(std::move(row));
    }
    // An error can follow good rows: if three were read and the fourth step fails, the caller gets
    // none, and failed() is true.
    if (rc != SQLITE_DONE) {
        fail(sqlite3_errmsg(db_));
        result.clear();  // a partial answer is no answer
    }
    return result;
}

// The two fields live differently: run empties lastError_ before its statement, but failed_ stays
// set until clearFailure(). After a failed write and then a good one, lastError() is empty while
// failed() is still true.
void DevStore::fail(std::string message) {
    lastError_ = std::move(message);
    failed_ = true;
}

// Fetches the whole result and keeps its front, so a query that can match many rows should carry
// its own LIMIT. A failed statement also gives nullopt.
std::optional<Value> DevStore::row(std::string_view sql, Args args) {
    std::vector<Value> all = rows(sql, args);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

// A failed statement gives the fallback too, through the empty result of row. Only the
// dictionary's first entry is read, so the SQL should select a single column.
int64_t DevStore::integer(std::string_view sql, Args args, int64_t fallback) {
    std::optional<Value> first = row(sql, args);
    if (!first || first->asDictionary().empty()) return fallback;
    return first->asDictionary().begin()->second.integerValue(fallback);
}

// Success is judged by lastError_ staying empty, so an old message must be cleared first and fail
// must be given a non-empty text. rollback() passes through here as well: copy lastError() before
// rolling back if the reason is still wanted.
bool DevStore::run(std::string_view sql, Args args) {
    lastError_.clear();
    rows(sql, args);
    return lastError_.empty();
}

// Read this right after the INSERT it is meant for, as createUser does before it adds the book. An
// INSERT that breaks a constraint leaves the previous id in place.
int64_t DevStore::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
