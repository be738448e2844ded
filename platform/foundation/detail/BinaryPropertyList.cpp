/*
 * Converts between binary property list bytes and Value trees. Reading checks the trailer, then
 * descends recursively from the top object, finding each object through the offset table. Writing
 * walks the tree once to number its objects and again to emit bytes, because the width of a
 * reference depends on how many objects there are. The public functions at the end build a new
 * Reader or BinaryWriter for each call, since both gather state that fits one list only. A failure
 * comes back as an empty optional or false, with the first problem met as its text.
 */
#include "platform/foundation/detail/BinaryPropertyList.h"

#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSString.h"

// Layout of a list: "bplist00", the objects, an offset table (one big-endian
// offset of offsetSize bytes per object), then a 32-byte trailer: 6 unused bytes,
// offsetSize, refSize, object count, top object, offset-table offset (8 bytes each,
// big-endian). An object starts with a marker byte: high nibble the kind, low nibble
// a size or count (0xF: the count follows as an integer object).
//
// How the reader stays safe:
//  (1) The trailer is checked before anything else: sizes 1..8, count in range, the
//      top object inside the count, the table inside the bytes before the trailer.
//  (2) Every object offset is read from the table and checked to lie in the object
//      area [8, trailer); every length and count is checked against the bytes left
//      in that area before anything is allocated or copied.
//  (3) Recursion goes only through containers, one level per container, capped at
//      maxDepth; an object met again while it is being read is a cycle.
//  (4) Containers already read are kept with the number of values they expand to;
//      every reference adds that number to a running total capped at maxValues.
//      So work and memory are bounded even for a list built to share one object
//      many times at many levels.

namespace {

// Does no bounds check, so callers first make sure that size bytes are there. Size may be at most
// 8, or the leading bytes would be shifted out. The bytes 01 2C give 1 * 256 + 44 = 300.
uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// Pushes the most significant byte first: 300 at size 2 is shifted by 8 for 01, then by 0 for 2C.
// Higher bytes that do not fit in size are dropped, so the caller picks a size that holds v.
void appendBigEndian(std::vector<uint8_t>& out, uint64_t v, size_t size) {
    for (size_t i = size; i > 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * (i - 1))));
}

// Answers only powers of two, because integer markers store the width as an exponent: 255 takes 1
// byte, 256 takes 2 and 65536 takes 4.
size_t bytesFor(uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

// A UID has no Value type of its own, so it becomes a dictionary with the single key kUIDKey.
// BinaryWriter::add turns that shape back into a UID when writeUIDs is set. The cast keeps the
// number because the caller has refused anything above the int64_t maximum.
Value uidValue(uint64_t uid) {
    Value::Dictionary d;
    d.set(BinaryPropertyList::kUIDKey, Value(static_cast<int64_t>(uid)));
    return Value(std::move(d));
}

// Decodes one list by recursive descent. It borrows the bytes, the limits and the owner, so all of
// them must outlive it. The totals and states it gathers belong to a single run.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length, const BinaryPropertyList::Limits& limits,
           const ::Data* owner = nullptr)
        : d_(bytes), n_(length), limits_(limits), owner_(owner) {}

    std::optional<Value> run(std::string* problem) {
        std::optional<Value> result;
        if (readTrailer()) {
            // The states are allocated only after readTrailer has held count_ to maxObjects, so a
            // huge count in the trailer cannot ask for huge memory.
            state_.assign(static_cast<size_t>(count_), 0);
            result = object(top_, 0);
        }
        if (!result && problem) *problem = problem_;
        return result;
    }

private:
    // Only containers leave kNew. A container is kActive while its children are being read and
    // kDone once its value is stored in done_.
    enum : uint8_t { kNew = 0, kActive = 1, kDone = 2 };

    bool fail(const char* why) {
        // Keeps the first reason, so a caller that fails in turn while unwinding cannot replace
        // the real cause with a vaguer one.
        if (problem_.empty()) problem_ = why;
        return false;
    }

    bool readTrailer() {  // (1)
        if (n_ > limits_.maxBytes) return fail("the list is too large");
        if (!BinaryPropertyList::hasMagic(d_, n_)) return fail("not a binary property list");
        // The smallest list is 42 bytes: the 8-byte magic, one object byte, one offset byte and
        // the 32-byte trailer. Without this check the trailer pointer below could point before the
        // buffer.
        if (n_ < 8 + 1 + 1 + 32) return fail("the list is truncated");
        const uint8_t* t = d_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        const uint64_t table = readBigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return fail("bad sizes in the trailer");
        if (count_ < 1 || count_ > limits_.maxObjects) return fail("bad object count");
        if (top_ >= count_) return fail("top object out of range");
        areaEnd_ = n_ - 32;
        // The table cannot start before byte 9, since the magic fills bytes 0 to 7 and at least
        // one object byte must follow it.
        if (table < 9 || table > areaEnd_) return fail("offset table out of range");
        // Dividing the room avoids the overflow that count_ * offsetSize_ could have. With 10
        // bytes of room and 4-byte offsets, 10 / 4 = 2, so a count of 3 is refused.
        if (count_ > (areaEnd_ - table) / offsetSize_) return fail("offset table out of range");
        table_ = static_cast<size_t>(table);
        return true;
    }

    // Start of object index, checked (2).
    std::optional<size_t> offsetOf(uint64_t index) {
        if (index >= count_) {
            fail("reference out of range");
            return std::nullopt;
        }
        // The entry lies inside the buffer because index is below count_ and readTrailer has
        // checked that count_ entries fit before the trailer.
        const uint64_t offset = readBigEndian(d_ + table_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= areaEnd_) {
            fail("object offset out of range");
            return std::nullopt;
        }
        return static_cast<size_t>(offset);
    }

    // Answers 0 for a position past the area instead of letting the unsigned subtraction wrap to a
    // huge number, which would pass every length check.
    size_t left(size_t pos) const { return pos <= areaEnd_ ? areaEnd_ - pos : 0; }

    // The count of the marker at pos; moves pos past any integer that holds it.
    std::optional<uint64_t> count(uint8_t marker, size_t& pos) {
        const uint8_t low = marker & 0x0F;
        // Counts 0 to 14 sit in the marker itself. For the bytes 5F 10 14 the low nibble is 15, so
        // the integer 10 14 is read, the count is 20 and pos ends on the first character.
        if (low != 0x0F) return low;
        if (left(pos) < 1) return failCount("the list is truncated");
        const uint8_t intMarker = d_[pos++];
        // The count must be an integer object of 1, 2, 4 or 8 bytes. The 16-byte form, exponent 4,
        // is refused because it would not fit the result.
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return failCount("bad count");
        const size_t size = size_t(1) << (intMarker & 0x0F);
        if (left(pos) < size) return failCount("the list is truncated");
        const uint64_t v = readBigEndian(d_ + pos, size);
        pos += size;
        // This cap also lets container() double a dictionary's count without overflowing 64 bits.
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return failCount("bad count");
        return v;
    }
    std::optional<uint64_t> failCount(const char* why) {
        fail(why);
        return std::nullopt;
    }

    // Adds to the number of values the result expands to, not the number of objects in the file,
    // so an object referenced twice counts twice.
    bool countValues(uint64_t n) {  // (4)
        produced_ += n;
        if (produced_ > limits_.maxValues) return fail("too many values");
        return true;
    }

    // Reads the object at index, whatever its kind. The marker byte can be read at once because
    // offsetOf has placed the start before the trailer. Depth is the number of containers around
    // the object and matters only when it is itself a container.
    std::optional<Value> object(uint64_t index, size_t depth) {
        auto start = offsetOf(index);
        if (!start) return std::nullopt;
        size_t pos = *start;
        const uint8_t marker = d_[pos++];
        const uint8_t kind = marker >> 4;
        const uint8_t low = marker & 0x0F;
        // Containers do their own counting, since one that was read before adds its whole expanded
        // size and not 1.
        if (kind == 0xA || kind == 0xC || kind == 0xD) return container(index, marker, pos, depth);
        if (!countValues(1)) return std::nullopt;
        switch (kind) {
            case 0x0:
                if (marker == 0x00) return Value();
                if (marker == 0x08) return Value(false);
                if (marker == 0x09) return Value(true);
                fail("unknown marker");
                return std::nullopt;
            case 0x1:
                return integer(low, pos);
            case 0x2: {
                if (low == 2 && left(pos) >= 4) {
                    // The bytes are the IEEE 754 pattern in big-endian order, so they are
                    // assembled as an integer and then reinterpreted: 3F C0 00 00 gives 1.5.
                    return Value(
                        std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(d_ + pos, 4))));
                }
                if (low == 3 && left(pos) >= 8)
                    return Value(std::bit_cast<double>(readBigEndian(d_ + pos, 8)));
                fail("bad real");
                return std::nullopt;
            }
            case 0x3:
                if (marker != 0x33 || left(pos) < 8) {
                    fail("bad date");
                    return std::nullopt;
                }
                // Dates are stored as seconds from a different epoch than Value uses. The writer
                // subtracts the same kEpochOffset, so a date survives a round trip up to
                // floating-point rounding.
                return Value::date(std::bit_cast<double>(readBigEndian(d_ + pos, 8)) +
                                   BinaryPropertyList::kEpochOffset);
            case 0x4: {
                auto length = count(marker, pos);
                if (!length) return std::nullopt;
                if (*length > left(pos)) {
                    fail("data runs past the end");
                    return std::nullopt;
                }
                // With an owner, d_ is the start of that Data, so pos serves directly as the
                // offset of the range. Without one, the value is built from the raw pointer.
                if (owner_) return Value(owner_->subdataWithRange({pos, size_t(*length)}));
                return Value(::Data(d_ + pos, static_cast<size_t>(*length)));
            }
            case 0x5: {
                auto length = count(marker, pos);
                if (!length) return std::nullopt;
                if (*length > left(pos)) {
                    fail("string runs past the end");
                    return std::nullopt;
                }
                std::string text;
                // One byte for each character is enough for ASCII text. Each byte of 0x80 or above
                // becomes two, and the string then grows by itself.
                text.reserve(static_cast<size_t>(*length));
                for (size_t i = 0; i < *length; ++i) {
                    const uint8_t c = d_[pos + i];
                    if (c < 0x80) {
                        text.push_back(static_cast<char>(c));
                    } else {  // not ASCII: read as Latin-1 so the text stays UTF-8
                        // Splits the byte into a two-byte UTF-8 sequence: E9 gives C0 | 3 = C3
                        // here and 80 | 29 = A9 next.
                        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
                        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                    }
                }
                return Value(std::move(text));
            }
            case 0x6: {
                auto units = count(marker, pos);
                if (!units) return std::nullopt;
                // The count is in UTF-16 units of two bytes each. Halving the room instead of
                // doubling the count keeps the comparison free of overflow.
                if (*units > left(pos) / 2) {
                    fail("string runs past the end");
                    return std::nullopt;
                }
                std::u16string text(static_cast<size_t>(*units), u'\0');
                for (size_t i = 0; i < text.size(); ++i)
                    text[i] = static_cast<char16_t>(readBigEndian(d_ + pos + 2 * i, 2));
                return Value(NSString::fromUTF16(text));
            }
            case 0x8: {
                // The low nibble holds the width less one, so the marker 0x81 announces a two-byte
                // UID. Widths that are not powers of two are read as well.
                const size_t size = size_t(low) + 1;
                if (size > 8 || left(pos) < size) {
                    fail("bad UID");
                    return std::nullopt;
                }
                const uint64_t uid = readBigEndian(d_ + pos, size);
                // uidValue stores the number as int64_t, where a larger one would turn negative.
                if (uid > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                    fail("bad UID");
                    return std::nullopt;
                }
                return uidValue(uid);
            }
            default:
                fail("unknown marker");
                return std::nullopt;
        }
    }

    std::optional<Value> integer(uint8_t low, size_t pos) {
        // The range test on low comes first, so the shift is at most 4 and the largest width is 16
        // bytes.
        if (low > 4 || left(pos) < (size_t(1) << low)) {
            fail("bad integer");
            return std::nullopt;
        }
        const size_t size = size_t(1) << low;
        // Narrow integers are unsigned and get no sign extension: the single byte FF reads as 255.
        // Only the 8-byte form below takes its top bit as a sign.
        if (size < 8) return Value(static_cast<int64_t>(readBigEndian(d_ + pos, size)));
        if (size == 8) return Value(static_cast<int64_t>(readBigEndian(d_ + pos, 8)));
        // 16 bytes: an unsigned 64-bit value, or a sign-extended negative one.
        const uint64_t high = readBigEndian(d_ + pos, 8);
        const uint64_t lowWord = readBigEndian(d_ + pos + 8, 8);
        if (high == 0) return Value(lowWord);
        // The top bit of the low word must be set too. Otherwise the number lies below the int64_t
        // minimum, and the cast would turn it into a positive value.
        if (high == ~uint64_t(0) && (lowWord >> 63) == 1)
            return Value(static_cast<int64_t>(lowWord));
        fail("integer out of range");
        return std::nullopt;
    }

    // Reads an array or dictionary once and answers later references from done_. The reference to
    // its state stays valid through the recursion because state_ is not resized after run() has
    // set it up.
    std::optional<Value> container(uint64_t index, uint8_t marker, size_t pos, size_t depth) {
        auto& state = state_[static_cast<size_t>(index)];
        if (state == kActive) {  // (3)
            fail("the list refers to itself");
            return std::nullopt;
        }
        if (state == kDone) {  // (4)
            auto it = done_.find(index);
            // An array of three numbers expands to 4 values. An outer array that names it twice
            // counts 1 for itself, 4 while the inner one is read and 4 more here, making 9.
            if (!countValues(it->second.second)) return std::nullopt;
            return it->second.first;
        }
        if (depth >= limits_.maxDepth) {
            fail("nesting too deep");
            return std::nullopt;
        }
        auto n = count(marker, pos);
        if (!n) return std::nullopt;
        const bool isDictionary = (marker >> 4) == 0xD;
        // A dictionary holds two references for each entry, so three entries need room for six.
        const uint64_t refs = isDictionary ? 2 * *n : *n;
        if (*n > left(pos) / refSize_ || refs > left(pos) / refSize_) {
            fail("container runs past the end");
            return std::nullopt;
        }
        auto ref = [&](uint64_t i) { return readBigEndian(d_ + pos + i * refSize_, refSize_); };

        // Taken before the container counts itself, so that the difference stored at the end
        // covers the container and everything below it.
        const uint64_t before = produced_;
        if (!countValues(1)) return std::nullopt;
        // Must be set before any child is read, so that a child pointing back here is caught as a
        // cycle. An early return leaves it set, which does no harm because a failure ends the
        // whole read.
        state = kActive;
        Value result;
        if (isDictionary) {
            Value::Dictionary dict;
            dict.reserve(static_cast<size_t>(*n));
            for (uint64_t i = 0; i < *n; ++i) {
                auto key = keyString(ref(i));
                if (!key) return std::nullopt;
                // All the key references come before all the value references. With two entries
                // the order is k0 k1 v0 v1, so entry 1 pairs references 1 and 3.
                auto value = object(ref(*n + i), depth + 1);
                if (!value) return std::nullopt;
                dict.set(std::move(*key), std::move(*value));
            }
            result = Value(std::move(dict));
        } else {
            Value::Array array;
            array.reserve(static_cast<size_t>(*n));
            for (uint64_t i = 0; i < *n; ++i) {
                auto value = object(ref(i), depth + 1);
                if (!value) return std::nullopt;
                array.push_back(std::move(*value));
            }
            result = Value(std::move(array));
        }
        state_[static_cast<size_t>(index)] = kDone;
        // Keeps a copy of the value beside its expanded count, so a later reference is charged in
        // full without decoding it again.
        done_.emplace(index, std::make_pair(result, produced_ - before));
        return result;
    }

    // A dictionary key: must be a string object.
    std::optional<std::string> keyString(uint64_t index) {
        auto start = offsetOf(index);
        if (!start) return std::nullopt;
        const uint8_t kind = d_[*start] >> 4;
        if (kind != 0x5 && kind != 0x6) {
            fail("dictionary key is not a string");
            return std::nullopt;
        }
        // The kind was checked above, so this call cannot enter a container, and depth 0 therefore
        // bypasses no limit. A key adds 1 to the total like any other scalar.
        auto key = object(index, 0);
        if (!key) return std::nullopt;
        return key->asString();
    }

    const uint8_t* d_;
    size_t n_;
    const BinaryPropertyList::Limits& limits_;
    const ::Data* owner_;  // what d_ points into, when the reader was given a Data
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, top_ = 0;
    // areaEnd_ is where the trailer starts, and every bounds check on object content measures
    // against it.
    size_t table_ = 0, areaEnd_ = 0;
    uint64_t produced_ = 0;
    std::vector<uint8_t> state_;
    std::unordered_map<uint64_t, std::pair<Value, uint64_t>> done_;
    std::string problem_;
};

// Writing: a first pass gives every object an index (scalars that are equal share
// one), a second writes the objects in index order once the reference size is known.
class BinaryWriter {
public:
    // Serves one root value only: a second pass over the same writer would add to objects_ and
    // break the rule that the root has index 0. The value must outlive the writer, because data
    // objects are kept as pointers into it.
    BinaryWriter(bool writeUIDs, const BinaryPropertyList::Limits& limits)
        : writeUIDs_(writeUIDs), limits_(limits) {}

    // The first pass alone: whether the value can be written.
    bool check(const Value& root, std::string* problem) {
        if (add(root, 0)) return true;
        if (problem) *problem = problem_;
        return false;
    }

    std::optional<Data> run(const Value& root, std::string* problem) {
        auto pieces = runPieces(root, false, problem);
        if (!pieces) return std::nullopt;
        // Without cutting there is exactly one piece, so front() is the complete list.
        return std::move(pieces->front());
    }

    // The list in pieces (cut: large data objects apart), else as one piece.
    std::optional<std::vector<Data>> runPieces(const Value& root, bool cut, std::string* problem) {
        if (!add(root, 0)) {
            if (problem) *problem = problem_;
            return std::nullopt;
        }
        // The width is set by the highest index, not the count: 256 objects have indexes up to 255
        // and still fit one-byte references, while 257 need two.
        const size_t refSize = bytesFor(objects_.size() - 1);
        std::vector<Data> pieces;
        std::vector<uint8_t> out(BinaryPropertyList::kMagic.begin(),
                                 BinaryPropertyList::kMagic.end());
        // Room for the whole list at once: a large data object is then copied once,
        // not again when the vector grows.
        out.reserve(sizeBound(cut));
        size_t before = 0;  // bytes of the list in the pieces before out
        std::vector<uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& o : objects_) {
            // Offsets count from the start of the whole list, so the bytes already handed to
            // earlier pieces are added.
            offsets.push_back(before + out.size());
            if (cut && isPiece(o)) {
                const ::Data& data = o.value->asData();
                marker(out, 0x4, data.length());
                // Must be computed before out is moved away. With 20 bytes in out, cutting a data
                // object of 100000 bytes adds a 6-byte marker, so before becomes 26 + 100000 =
                // 100026, the offset of the next object.
                before += out.size() + data.length();
                pieces.emplace_back(std::move(out));
                pieces.push_back(data);  // shares the bytes
                // The vector has been moved from, and clearing it gives it a known empty state
                // before the next object is written.
                out.clear();
                continue;
            }
            emit(out, o, refSize);
        }
        const uint64_t table = before + out.size();
        // Every object starts before the table, so a width that holds the table's own offset holds
        // all the others.
        const size_t offsetSize = bytesFor(table);
        for (uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<uint8_t>(offsetSize));
        out.push_back(static_cast<uint8_t>(refSize));
        appendBigEndian(out, objects_.size(), 8);
        // The top object is always 0, since add() gives the root its index before it visits any
        // child.
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, table, 8);
        pieces.emplace_back(std::move(out));
        return pieces;
    }

private:
    // At least the written size: each object's marker, length and content (text as
    // UTF-16 at worst), its references and offset at 8 bytes, the trailer.
    // Without the data objects that are pieces of their own (cut).
    size_t sizeBound(bool cut) const {
        size_t bound = BinaryPropertyList::kMagic.size() + 32;
        for (const Object& o : objects_) {
            // Twice the text size is enough for UTF-16, because each UTF-8 byte yields at most one
            // unit of two bytes.
            bound += 1 + 9 + 8 + 8 * o.refs.size() + 2 * o.text.size();
            if (o.kind == Kind::Data && !(cut && isPiece(o))) bound += o.value->asData().length();
        }
        return bound;
    }

    enum class Kind { Bool, Integer, Real, Date, Data, String, UID, Array, Dictionary };
    struct Object {
        Kind kind = Kind::Bool;
        const Value* value = nullptr;  // for Data
        std::string text;              // String
        uint64_t bits = 0;             // Bool, Integer, Real, Date, UID
        std::vector<uint32_t> refs;    // Array; Dictionary: keys then values
    };

    static bool isPiece(const Object& o) {
        return o.kind == Kind::Data &&
               o.value->asData().length() >= BinaryPropertyList::kPieceBytes;
    }

    bool fail(std::string why) {
        if (problem_.empty()) problem_ = std::move(why);
        return false;
    }

    // Gives equal scalars one shared index. The lookup key starts with the kind, so the integer 1
    // and the boolean true stay apart although their bits match. Reals are compared by bit
    // pattern, which keeps 0.0 and -0.0 distinct.
    std::optional<uint32_t> scalar(Kind kind, uint64_t bits, std::string text = {}) {
        std::string key(1, static_cast<char>(kind));
        if (kind == Kind::String) {
            key += text;
        } else {
            key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
        }
        // If the key is new, the current size is the index that the object pushed below will get.
        auto [it, inserted] =
            unique_.try_emplace(std::move(key), static_cast<uint32_t>(objects_.size()));
        if (inserted) {
            Object o;
            o.kind = kind;
            o.text = std::move(text);
            o.bits = bits;
            objects_.push_back(std::move(o));
        }
        return it->second;
    }

    // Numbers a value and everything under it, and answers its index. Failing anywhere abandons
    // the whole pass, leaving objects_ partly filled.
    std::optional<uint32_t> add(const Value& v, size_t depth) {
        switch (v.type()) {
            case Value::Type::Null:
                fail("a property list cannot hold null");
                return std::nullopt;
            case Value::Type::Bool:
                return scalar(Kind::Bool, v.boolValue() ? 1 : 0);
            case Value::Type::Integer:
                return scalar(Kind::Integer, static_cast<uint64_t>(v.integerValue()));
            case Value::Type::Real:
                return scalar(Kind::Real, std::bit_cast<uint64_t>(v.doubleValue()));
            case Value::Type::Date:
                return scalar(Kind::Date, std::bit_cast<uint64_t>(
                                              v.dateValue() - BinaryPropertyList::kEpochOffset));
            case Value::Type::String:
                if (!NSString::isValidUTF8(v.asString())) {
                    fail("a string is not UTF-8");
                    return std::nullopt;
                }
                return scalar(Kind::String, 0, v.asString());
            case Value::Type::Data:
                // Data objects are not looked up for duplicates, so equal ones are written
                // separately. Only a pointer is kept, which spares a copy of the bytes.
                objects_.push_back(Object{});
                objects_.back().kind = Kind::Data;
                objects_.back().value = &v;
                return static_cast<uint32_t>(objects_.size() - 1);
            case Value::Type::Array:
            case Value::Type::Dictionary:
                break;
        }
        if (depth >= limits_.maxDepth) {
            fail("nesting too deep");
            return std::nullopt;
        }
        // Undoes uidValue. A dictionary with a second entry, or with a negative or non-integer
        // number under the key, is written as an ordinary dictionary.
        if (writeUIDs_ && v.isDictionary() && v.size() == 1) {
            const Value* uid = v.find(BinaryPropertyList::kUIDKey);
            if (uid && uid->isInteger() && uid->integerValue() >= 0)
                return scalar(Kind::UID, static_cast<uint64_t>(uid->integerValue()));
        }
        if (objects_.size() >= std::numeric_limits<uint32_t>::max()) {
            fail("too many objects");
            return std::nullopt;
        }
        const uint32_t index = static_cast<uint32_t>(objects_.size());
        // The slot is taken before the children so that a parent's index precedes those of its
        // newly added children. For the array [5, 5] the root gets 0, the first 5 gets 1 and the
        // second shares it, so the references are 1, 1.
        objects_.push_back(Object{});
        objects_.back().kind = v.isArray() ? Kind::Array : Kind::Dictionary;
        std::vector<uint32_t> refs;
        if (v.isArray()) {
            refs.reserve(v.size());
            for (const Value& item : v.asArray()) {
                auto ref = add(item, depth + 1);
                if (!ref) return std::nullopt;
                refs.push_back(*ref);
            }
        } else {
            const auto& dict = v.asDictionary();
            refs.reserve(2 * dict.size());
            for (const auto& [key, item] : dict) {
                if (!NSString::isValidUTF8(key)) {
                    fail("a key is not UTF-8");
                    return std::nullopt;
                }
                // Can be dereferenced unchecked because scalar() always returns an index. A key
                // shares its object with any equal string value.
                refs.push_back(*scalar(Kind::String, 0, key));
            }
            // A second walk, so that all values follow all keys in the order the format wants.
            // Both walks visit the unchanged dictionary in the same order, which keeps entry i of
            // each half together.
            for (const auto& [key, item] : dict) {
                auto ref = add(item, depth + 1);
                if (!ref) return std::nullopt;
                refs.push_back(*ref);
            }
        }
        // Stored through the index because the recursion may have grown objects_ and moved its
        // elements, so a reference taken earlier could dangle.
        objects_[index].refs = std::move(refs);
        return index;
    }

    // The nibble 15 means that the count follows, so a count of 15 already needs the long form: an
    // ASCII string of 15 characters starts with 5F 10 0F.
    static void marker(std::vector<uint8_t>& out, uint8_t kind, uint64_t count) {
        if (count < 15) {
            out.push_back(static_cast<uint8_t>((kind << 4) | count));
            return;
        }
        out.push_back(static_cast<uint8_t>((kind << 4) | 0x0F));
        integer(out, static_cast<int64_t>(count));
    }

    static void integer(std::vector<uint8_t>& out, int64_t v) {
        // 1, 2 and 4 byte integers are unsigned; 8 byte ones are signed.
        const size_t size = v < 0 ? 8 : bytesFor(static_cast<uint64_t>(v));
        // The trailing zero count of a power of two is its exponent, so sizes 1, 2, 4 and 8 give
        // 0, 1, 2 and 3.
        out.push_back(static_cast<uint8_t>(0x10 | std::countr_zero(size)));
        appendBigEndian(out, static_cast<uint64_t>(v), size);
    }

    static void emit(std::vector<uint8_t>& out, const Object& o, size_t refSize) {
        switch (o.kind) {
            case Kind::Bool:
                out.push_back(o.bits ? 0x09 : 0x08);
                break;
            case Kind::Integer:
                integer(out, static_cast<int64_t>(o.bits));
                break;
            case Kind::Real:
                out.push_back(0x23);
                appendBigEndian(out, o.bits, 8);
                break;
            case Kind::Date:
                out.push_back(0x33);
                appendBigEndian(out, o.bits, 8);
                break;
            case Kind::Data: {
                const ::Data& data = o.value->asData();
                marker(out, 0x4, data.length());
                out.insert(out.end(), data.bytes(), data.bytes() + data.length());
                break;
            }
            case Kind::String: {
                bool ascii = true;
                for (unsigned char c : o.text) ascii = ascii && c < 0x80;
                if (ascii) {
                    marker(out, 0x5, o.text.size());
                    out.insert(out.end(), o.text.begin(), o.text.end());
                } else {
                    // The count written is in UTF-16 units, not UTF-8 bytes: a lone é takes two
                    // bytes in the text but is written as 61 00 E9.
                    const std::u16string units = NSString::toUTF16(o.text);
                    marker(out, 0x6, units.size());
                    for (char16_t u : units) appendBigEndian(out, u, 2);
                }
                break;
            }
            case Kind::UID: {
                const size_t size = bytesFor(o.bits);
                // Stores the width less one, as the reader expects: UID 300 becomes 81 01 2C.
                out.push_back(static_cast<uint8_t>(0x80 | (size - 1)));
                appendBigEndian(out, o.bits, size);
                break;
            }
            case Kind::Array:
                marker(out, 0xA, o.refs.size());
                for (uint32_t r : o.refs) appendBigEndian(out, r, refSize);
                break;
            case Kind::Dictionary:
                // The references hold keys and values together, while the marker counts entries,
                // hence the half.
                marker(out, 0xD, o.refs.size() / 2);
                for (uint32_t r : o.refs) appendBigEndian(out, r, refSize);
                break;
        }
    }

    bool writeUIDs_;
    // Of these limits the writer consults maxDepth alone.
    const BinaryPropertyList::Limits& limits_;
    std::vector<Object> objects_;
    std::unordered_map<std::string, uint32_t> unique_;
    std::string problem_;
};

}  // namespace

bool BinaryPropertyList::hasMagic(const uint8_t* bytes, size_t length) {
    // The length is tested first, so memcmp does not run past the end of a short input.
    return length >= kMagic.size() && std::memcmp(bytes, kMagic.data(), kMagic.size()) == 0;
}

std::optional<Value> BinaryPropertyList::read(const uint8_t* bytes, size_t length,
                                              const Limits& limits, std::string* problem) {
    return Reader(bytes, length, limits).run(problem);
}

std::optional<Value> BinaryPropertyList::read(const Data& data, const Limits& limits,
                                              std::string* problem) {
    // Passing the Data as owner lets data objects be taken as ranges of it, where the overload
    // above builds them from the raw pointer.
    return Reader(data.bytes(), data.length(), limits, &data).run(problem);
}

std::optional<Data> BinaryPropertyList::write(const Value& value, bool writeUIDs,
                                              const Limits& limits, std::string* problem) {
    return BinaryWriter(writeUIDs, limits).run(value, problem);
}

std::optional<std::vector<Data>> BinaryPropertyList::writePieces(const Value& value, bool writeUIDs,
                                                                 const Limits& limits,
                                                                 std::string* problem) {
    // The pieces, joined in order, form one list whose offsets ignore the cuts. The last piece
    // carries the offset table and trailer.
    return BinaryWriter(writeUIDs, limits).runPieces(value, true, problem);
}

bool BinaryPropertyList::canWrite(const Value& value, bool writeUIDs, const Limits& limits,
                                  std::string* problem) {
    // Runs the numbering pass without emitting bytes, so it refuses exactly the values that
    // write() refuses in that pass, with the same problem text.
    return BinaryWriter(writeUIDs, limits).check(value, problem);
}
