// Groups: mutation rules (immutable refusals, the counter, misuse texts); array storage
// (capacity = count, growth by 16); dictionary table (capacities, growth, removal
// inside a run of colliding keys, replacement); copies; enumeration (order, changes
// while enumerating).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSException.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "tests/sdk/vozo/VZSDKJNTestSupport.h"

using vzsdkjn_test::jsonInteger;
using vzsdkjn_test::jsonString;
using vzsdkjn_test::raisedBy;

namespace {

// The check is an EXPECT, so a text that fails to decode is reported together with its source, and
// the empty object still goes back to the caller. Pass true for any collection the test goes on to
// change.
VZSDKJNObject decodeCollection(std::string_view text, bool mutableContainers) {
    VZSDKJNObject root =
        mutableContainers ? vzsdkjn_test::decodeMutableJSON(text) : vzsdkjn_test::decodeJSON(text);
    EXPECT_TRUE(root) << text;
    return root;
}

// Keys whose dictionary hash lands on the given home slot for the capacity.
std::vector<std::string> keysWithHome(size_t home, size_t capacity, size_t count,
                                      const std::string& prefix) {
    std::vector<std::string> keys;
    // Candidates are tried in a fixed order (prefix0, prefix1, ...), so every run picks the same
    // keys. The loop stops only once count keys have matched, so home must be below capacity: no
    // remainder modulo 7 is ever 7.
    for (int i = 0; keys.size() < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        // This repeats the table's own rule, hash modulo capacity. A home found for 7 slots says
        // nothing about the same key in a table of another size.
        if (VZSDKJNString::hashBytes(key.data(), key.size()) % capacity == home)
            keys.push_back(key);
    }
    return keys;
}

// Relies on the range-for visiting slots from the lowest to the highest. The keys are copied into
// strings, so the result can be compared after the dictionary has changed.
std::vector<std::string> keysInSlotOrder(const VZSDKJNDictionary& d) {
    std::vector<std::string> keys;
    for (const auto& entry : d) keys.emplace_back(entry.key.stringValue());
    return keys;
}

}  // namespace

TEST(VZSDKJNCollectionsTest, ImmutableContainersRefuseEveryChange) {
    const VZSDKJNObject a = decodeCollection("[1,2]", false);
    const VZSDKJNObject d = decodeCollection(R"({"k":1})", false);
    // Only the selector differs between the array refusals, so the text is kept as a template
    // whose %s is filled in for each check.
    const std::string arrayText =
        "NSInternalInconsistencyException: *** -[VZSDKJNArray %s]: mutating method sent to "
        "immutable object";
    auto arrayRefusal = [&](const char* selector) {
        // The replacement works on a copy. Editing arrayText itself would use up the %s, and the
        // next find would come back with npos.
        std::string text = arrayText;
        return text.replace(text.find("%s"), 2, selector);
    };
    // Adding is reported under the insertion selector, and removing the last object under
    // removeObjectAtIndex:, so the raised text names the underlying operation and not the method
    // called here.
    EXPECT_EQ(raisedBy([&] { a.array()->addObject(jsonInteger(3)); }),
              arrayRefusal("insertObject:atIndex:"));
    EXPECT_EQ(raisedBy([&] { a.array()->removeLastObject(); }),
              arrayRefusal("removeObjectAtIndex:"));
    // Index 9 is out of range for two elements and the object is nil, yet the immutability text is
    // expected. That check must therefore come before the argument checks.
    EXPECT_EQ(raisedBy([&] { a.array()->replaceObjectAtIndex(9, VZSDKJNObject()); }),
              arrayRefusal("replaceObjectAtIndex:withObject:"));
    EXPECT_EQ(raisedBy([&] { d.dictionary()->setObject(jsonInteger(1), jsonString("k")); }),
              "NSInternalInconsistencyException: *** -[VZSDKJNDictionary setObject:forKey:]: "
              "mutating method sent to "
              "immutable object");
    // The same order holds for dictionaries: a nil key on an immutable one gives the refusal, not
    // the nil key text.
    EXPECT_EQ(raisedBy([&] { d.dictionary()->removeObjectForKey(VZSDKJNObject()); }),
              "NSInternalInconsistencyException: *** -[VZSDKJNDictionary removeObjectForKey:]: "
              "mutating method sent "
              "to immutable object");
    // Comparing with a fresh decode shows that none of the refused calls left a partial change
    // behind.
    EXPECT_EQ(a, decodeCollection("[1,2]", false));
    EXPECT_EQ(d.dictionary()->count(), 1u);
}

TEST(VZSDKJNCollectionsTest, ArrayChangesAndTheirCounter) {
    const VZSDKJNObject root = decodeCollection("[1,2,3]", true);
    VZSDKJNArray& a = *root.array();
    // A freshly decoded container starts with its counter at 1, not 0, so the totals in these
    // tests are one more than the changes made.
    EXPECT_EQ(a.mutations(), 1u);
    // The steps run [1,2,3,4], then [0,1,2,3,4], then [0,1,3,4] once index 2 is removed, then
    // ["zero",1,3,4]. Four changes on top of the starting 1 give a counter of 5.
    a.addObject(jsonInteger(4));
    a.insertObject(jsonInteger(0), 0);
    a.removeObjectAtIndex(2);
    a.replaceObjectAtIndex(0, jsonString("zero"));
    EXPECT_EQ(root, decodeCollection(R"(["zero",1,3,4])", false));
    EXPECT_EQ(a.mutations(), 5u);
    // Although its refusal is reported as removeObjectAtIndex:, this call must add just one to the
    // counter.
    a.removeLastObject();
    EXPECT_EQ(a.count(), 3u);
    EXPECT_EQ(a.mutations(), 6u);
}

TEST(VZSDKJNCollectionsTest, ArrayMisuseTexts) {
    const VZSDKJNObject root = decodeCollection("[1,2,3]", true);
    VZSDKJNArray& a = *root.array();
    struct Row {
        const char* name;
        std::function<void()> call;
        std::string raised;
    };
    // The bound printed for insertion is one more than the count: with three elements, reading
    // reports 3 beyond 3, but inserting reports 4 beyond 4. For getObjects the printed number is
    // location plus length, so (1, 1) gives 2 and (2, 2) gives 4. All rows share one array, which
    // works because each call must be refused.
    const Row rows[] = {
        {"read past the end", [&] { a.objectAtIndex(3); },
         "NSRangeException: *** -[VZSDKJNArray objectAtIndex:]: index (3) beyond bounds (3)"},
        {"insert past the end", [&] { a.insertObject(jsonInteger(1), 4); },
         "NSRangeException: *** -[VZSDKJNArray insertObject:atIndex:]: index (4) beyond bounds "
         "(4)"},
        {"insert nil", [&] { a.insertObject(VZSDKJNObject(), 0); },
         "NSInvalidArgumentException: *** -[VZSDKJNArray insertObject:atIndex:]: attempt to insert "
         "nil"},
        {"remove past the end", [&] { a.removeObjectAtIndex(3); },
         "NSRangeException: *** -[VZSDKJNArray removeObjectAtIndex:]: index (3) beyond bounds (3)"},
        {"replace with nil", [&] { a.replaceObjectAtIndex(0, VZSDKJNObject()); },
         "NSInvalidArgumentException: *** -[VZSDKJNArray replaceObjectAtIndex:withObject:]: "
         "attempt to insert nil"},
        {"replace past the end", [&] { a.replaceObjectAtIndex(3, jsonInteger(1)); },
         "NSRangeException: *** -[VZSDKJNArray replaceObjectAtIndex:withObject:]: index (3) beyond "
         "bounds (3)"},
        {"objects into null", [&] { a.getObjects(nullptr, NSMakeRange(1, 1)); },
         "NSRangeException: *** -[VZSDKJNArray getObjects:range:]: pointer to objects array is "
         "NULL but range "
         "length is 2"},
        {"objects past the end",
         [&] {
             // A real buffer is passed so that the range causes the refusal, not the null check
             // that the previous row covers.
             VZSDKJNObject out[4];
             a.getObjects(out, NSMakeRange(2, 2));
         },
         "NSRangeException: *** -[VZSDKJNArray getObjects:range:]: index (4) beyond bounds (3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(raisedBy(row.call), row.raised);
    }
    EXPECT_EQ(a.mutations(), 1u);  // nothing refused counted as a change
    VZSDKJNObject out[2];
    // The range ends at 1 + 2 = 3, exactly the count, so it is the furthest end that must still be
    // accepted. The buffer is filled from its own start: out[1] receives the element at index 2.
    a.getObjects(out, NSMakeRange(1, 2));
    EXPECT_EQ(out[1], jsonInteger(3));
}

// A decoded array has exactly its elements' slots; an insertion that would fill the
// last slot adds 16 first, so the next growth comes when count + 1 reaches 19.
TEST(VZSDKJNCollectionsTest, ArrayStorageGrowsBySixteen) {
    const VZSDKJNObject root = decodeCollection("[1,2,3]", true);
    VZSDKJNArray& a = *root.array();
    EXPECT_EQ(a.capacity(), 3u);
    // With 3 elements in 3 slots, 3 + 1 reaches the capacity, so 16 slots are added before the new
    // element goes in: 3 + 16 = 19.
    a.addObject(jsonInteger(4));
    EXPECT_EQ(a.capacity(), 19u);
    while (a.count() < 18) a.addObject(jsonInteger(0));
    // The last insertion of the loop started from 17 elements, and 17 + 1 = 18 is still below 19,
    // so the storage stays as it was.
    EXPECT_EQ(a.capacity(), 19u);
    // Now 18 + 1 reaches 19 and the storage grows to 19 + 16 = 35, even though one slot was still
    // free.
    a.addObject(jsonInteger(0));
    EXPECT_EQ(a.count(), 19u);
    EXPECT_EQ(a.capacity(), 35u);
    while (a.count() > 0) a.removeLastObject();
    EXPECT_EQ(a.capacity(), 35u);  // storage never shrinks
}

// The string hash is the documented one, byte by byte from its seed or from where an
// earlier hash stopped: dictionary homes, and so their slot order, depend on it.
TEST(VZSDKJNCollectionsTest, StringHashFollowsItsFormula) {
    // A separate statement of the hash to hold the real one against. Bytes are read as unsigned
    // char, so 0xff adds 255 and not -1, and the arithmetic wraps modulo 2 to the 64th. Both uses
    // of h in a step read the value from before that step.
    auto formula = [](std::string_view bytes, uint64_t h) {
        for (unsigned char b : bytes) h = ((h * 33) + b - 29) ^ (h >> 19);
        return h;
    };
    // The empty text runs no step and must return the starting value unchanged. Bytes 0x1c and
    // 0x1d are 28 and 29, just below and at the constant that is subtracted, while the 300 bytes
    // of 0xff test high values over a long run.
    const std::string texts[] = {"",
                                 "a",
                                 "\x01",
                                 "\x1c\x1d",
                                 "screen_name",
                                 "\xe8\xaf\xbb\xe4\xb9\xa6 notes",
                                 std::string(300, '\xff'),
                                 "http://img.example/crop.0.0.180.180/9f3c.jpg"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VZSDKJNString::hashBytes(text.data(), text.size()),
                  formula(text, VZSDKJNString::kHashSeed));
        // The third argument replaces the seed as the starting value, which is what lets a hash be
        // carried on from where an earlier one stopped.
        EXPECT_EQ(VZSDKJNString::hashBytes(text.data(), text.size(), 0x9e3779b97f4a7c15ULL),
                  formula(text, 0x9e3779b97f4a7c15ULL));
        // A string object must hash like its raw bytes. keysWithHome depends on this, since it
        // works out homes from bytes alone.
        EXPECT_EQ(VZSDKJNObject::stringWithUTF8String(text).hash(),
                  formula(text, VZSDKJNString::kHashSeed));
    }
}

TEST(VZSDKJNCollectionsTest, DictionaryCapacities) {
    struct Row {
        size_t count;
        std::optional<size_t> capacity;
    };
    // Neighbouring rows pin the points where the capacity steps up: 3 and 4 elements, then 96 and
    // 97. The last two bracket the upper limit, past which the result is nullopt instead of a
    // number.
    const Row rows[] = {{0, 0},
                        {1, 3},
                        {3, 3},
                        {4, 7},
                        {10, 13},
                        {63, 127},
                        {64, 127},
                        {96, 127},
                        {97, 191},
                        {100, 191},
                        {355000000, 472907251},
                        {356000000, std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(VZSDKJNDictionary::capacityForCount(row.count), row.capacity);
    }

    const VZSDKJNObject three = decodeCollection(R"({"a":1,"b":2,"c":3})", true);
    EXPECT_EQ(three.dictionary()->capacity(), 3u);  // a full table
    // All three slots are taken, so the search for an absent key meets no empty slot to stop at
    // and has to end by itself.
    EXPECT_FALSE(three.dictionary()->objectForKey("d"));
    // The number 1 is a value here and not a key, so looking it up must find nothing.
    EXPECT_FALSE(three.dictionary()->objectForKey(jsonInteger(1)));
    // The fourth key does not fit, so the table moves to 7 slots. Homes depend on the capacity, so
    // the three earlier keys must be placed anew; the comparison below shows that they can still
    // be found.
    three.dictionary()->setObject(jsonInteger(4), jsonString("d"));
    EXPECT_EQ(three.dictionary()->capacity(), 7u);
    EXPECT_EQ(three, decodeCollection(R"({"a":1,"b":2,"c":3,"d":4})", false));

    std::string ten = "{";
    for (int i = 0; i < 10; ++i)
        ten += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    EXPECT_EQ(decodeCollection(ten + "}", false).dictionary()->capacity(), 13u);

    // An empty dictionary has no slots at all, so a lookup must return before it takes a hash
    // modulo the capacity, which would divide by zero.
    const VZSDKJNObject empty = decodeCollection("{}", false);
    EXPECT_EQ(empty.dictionary()->capacity(), 0u);
    EXPECT_FALSE(empty.objectForKey("a"));
}

TEST(VZSDKJNCollectionsTest, DictionaryChangesAndTheirCounter) {
    const VZSDKJNObject root = decodeCollection(R"({"a":1,"b":2})", true);
    VZSDKJNDictionary& d = *root.dictionary();
    d.setObject(jsonInteger(10), jsonString("a"));  // replaces, count unchanged
    EXPECT_EQ(d.count(), 2u);
    EXPECT_EQ(d.objectForKey("a"), jsonInteger(10));
    d.removeObjectForKey(jsonString("missing"));  // no change, not counted
    // The counter stands at 2: the starting 1 plus the replacement. A replacement counts as a
    // change although the number of entries stays the same.
    EXPECT_EQ(d.mutations(), 2u);
    d.removeObjectForKey(jsonString("b"));
    EXPECT_EQ(d.mutations(), 3u);
    // The object comes first and the key second, so this stores "one" under 1.0. The lookup with
    // integer 1 succeeds only if equal numbers of different kinds also hash alike.
    d.setObject(jsonString("one"),
                VZSDKJNObject::numberWithDouble(1.0));  // keys need not be strings
    EXPECT_EQ(d.objectForKey(jsonInteger(1)).stringValue(), "one");
    EXPECT_EQ(d.count(), 2u);

    EXPECT_EQ(raisedBy([&] { d.setObject(jsonInteger(1), VZSDKJNObject()); }),
              "NSInvalidArgumentException: *** -[VZSDKJNDictionary setObject:forKey:]: attempt to "
              "insert nil key");
    EXPECT_EQ(raisedBy([&] { d.setObject(VZSDKJNObject(), jsonString("k")); }),
              "NSInvalidArgumentException: *** -[VZSDKJNDictionary setObject:forKey:]: attempt to "
              "insert nil value "
              "(key: k)");
    EXPECT_EQ(raisedBy([&] { d.removeObjectForKey(VZSDKJNObject()); }),
              "NSInvalidArgumentException: *** -[VZSDKJNDictionary removeObjectForKey:]: attempt "
              "to remove nil key");
    // Four is the starting 1 plus the replacement, the removal of "b" and the insertion under 1.0.
    // The three refused calls add nothing.
    EXPECT_EQ(d.mutations(), 4u);
}

// A mutable array used as a key is copied: changing it afterwards leaves the key alone.
TEST(VZSDKJNCollectionsTest, DictionaryCopiesItsKeys) {
    const VZSDKJNObject root = decodeCollection(R"({"k":[1]})", true);
    const VZSDKJNObject key = root.objectForKey("k");
    root.dictionary()->setObject(jsonString("v"), key);
    key.array()->addObject(jsonInteger(2));
    // The stored key must still equal [1], although the array it was taken from is now [1,2].
    // Sharing that array would change a key's hash while it sits in a slot chosen by the old one.
    EXPECT_EQ(root.dictionary()->objectForKey(decodeCollection("[1]", false)).stringValue(), "v");
    EXPECT_FALSE(root.dictionary()->objectForKey(key));
}

// Keys whose homes collide sit in one run of slots; removing one from the middle or
// from the start of a run (one that wraps past the last slot too) keeps the rest
// reachable.
TEST(VZSDKJNCollectionsTest, RemovalInsideARunOfCollidingKeys) {
    // Four keys make a table of 7 slots: three share home slot 6 (slots 6, 0, 1),
    // one more has home 0 and is pushed to slot 2.
    std::vector<std::string> keys = keysWithHome(6, 7, 3, "k");
    // A different prefix keeps this key's name apart from the three before it. It must stay last
    // in the text, so that slots 0 and 1 are taken when its turn comes.
    keys.push_back(keysWithHome(0, 7, 1, "m")[0]);
    std::string text = "{";
    // Each key's value is its index in keys, so the lookups below notice if an entry ends up with
    // another key's value.
    for (size_t i = 0; i < keys.size(); ++i)
        text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
    text += "}";
    // Every pass decodes the text again, so each removal starts from the same full run.
    for (size_t removed = 0; removed < keys.size(); ++removed) {
        SCOPED_TRACE(keys[removed]);
        const VZSDKJNObject root = decodeCollection(text, true);
        VZSDKJNDictionary& d = *root.dictionary();
        ASSERT_EQ(d.capacity(), 7u);
        // Slots are visited as 0, 1, 2, 6, which puts the wrapped keys first and keys[0] last.
        // These are ASSERTs because the removals prove nothing unless the run has exactly this
        // layout.
        ASSERT_EQ(keysInSlotOrder(d),
                  (std::vector<std::string>{keys[1], keys[2], keys[3], keys[0]}));
        // Removing keys[0] empties slot 6, where the search for keys[1] and keys[2] begins. Unless
        // the later entries are moved up or otherwise kept in reach, those searches would stop at
        // the gap.
        d.removeObjectForKey(jsonString(keys[removed]));
        EXPECT_EQ(d.count(), 3u);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i == removed) {
                EXPECT_FALSE(d.objectForKey(keys[i]));
            } else {
                EXPECT_EQ(d.objectForKey(keys[i]), jsonInteger(static_cast<int64_t>(i))) << keys[i];
            }
        }
    }
}

TEST(VZSDKJNCollectionsTest, Copies) {
    const VZSDKJNObject frozenArray = decodeCollection("[1,[2]]", false);
    // Copying an immutable container gives back the same object, which identity() shows; equality
    // alone would not tell it from a duplicate.
    EXPECT_EQ(frozenArray.array()->copy().identity(), frozenArray.identity());
    const VZSDKJNObject frozenDictionary = decodeCollection(R"({"a":1})", false);
    EXPECT_EQ(frozenDictionary.dictionary()->copy().identity(), frozenDictionary.identity());

    const VZSDKJNObject openArray = decodeCollection("[1,[2]]", true);
    const VZSDKJNObject arrayCopy = openArray.array()->copy();
    const VZSDKJNObject arrayMutableCopy = frozenArray.array()->mutableCopy();
    // Both copies exist before either side changes, so any storage they shared with their source
    // would show up in the checks below.
    openArray.array()->addObject(jsonInteger(3));
    arrayMutableCopy.array()->removeLastObject();
    EXPECT_NE(arrayCopy.identity(), openArray.identity());
    EXPECT_FALSE(arrayCopy.array()->isMutable());
    EXPECT_EQ(arrayCopy, frozenArray);
    EXPECT_EQ(frozenArray.array()->count(), 2u);
    // A copy is shallow: the elements are shared.
    EXPECT_EQ(arrayCopy.objectAtIndex(1).identity(), openArray.objectAtIndex(1).identity());

    const VZSDKJNObject openDictionary = decodeCollection(R"({"a":1})", true);
    const VZSDKJNObject dictionaryCopy = openDictionary.dictionary()->copy();
    const VZSDKJNObject dictionaryMutableCopy = frozenDictionary.dictionary()->mutableCopy();
    // The same order as for arrays: copy first, then change the original and the mutable copy, and
    // check that neither change reaches the other side.
    openDictionary.dictionary()->setObject(jsonInteger(2), jsonString("b"));
    dictionaryMutableCopy.dictionary()->removeObjectForKey(jsonString("a"));
    EXPECT_FALSE(dictionaryCopy.dictionary()->isMutable());
    EXPECT_EQ(dictionaryCopy, frozenDictionary);
    EXPECT_EQ(frozenDictionary.dictionary()->count(), 1u);
    EXPECT_EQ(dictionaryMutableCopy.dictionary()->count(), 0u);
}

TEST(VZSDKJNCollectionsTest, EnumerationsAgreeOnSlotOrder) {
    std::string text = "{";
    for (int i = 0; i < 40; ++i)
        text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    const VZSDKJNObject root = decodeCollection(text + "}", false);
    const VZSDKJNDictionary& d = *root.dictionary();

    std::vector<std::string> fast = keysInSlotOrder(d);
    std::vector<std::string> enumerated;
    // nextObject returns an empty object at the end, which is what stops the loop below.
    VZSDKJNDictionaryEnumerator keys = d.keyEnumerator();
    while (VZSDKJNObject key = keys.nextObject()) enumerated.emplace_back(key.stringValue());
    std::vector<VZSDKJNObject> got(d.count());
    // Only the keys are wanted, so the buffer for the objects is null. The keys buffer must have
    // room for count() entries.
    d.getObjects(nullptr, got.data());
    std::vector<std::string> gotten;
    for (const auto& key : got) gotten.emplace_back(key.stringValue());

    EXPECT_EQ(fast.size(), 40u);
    EXPECT_EQ(enumerated, fast);
    EXPECT_EQ(gotten, fast);
    VZSDKJNDictionaryEnumerator rest = d.keyEnumerator();
    // One key is used up first, to show that allObjects returns only what is left: 40 - 1 = 39.
    rest.nextObject();
    EXPECT_EQ(rest.allObjects().size(), 39u);
}

TEST(VZSDKJNCollectionsTest, ChangingWhileEnumeratingRaises) {
    const VZSDKJNObject array = decodeCollection("[1,2,3]", true);
    EXPECT_EQ(
        raisedBy([&] {
            // The addition happens once, during the visit to the first element, and the exception
            // must come out of the loop itself when it goes on. The added 4 does not match the
            // condition.
            for (const VZSDKJNObject& item : *array.array())
                if (item == jsonInteger(1)) array.array()->addObject(jsonInteger(4));
        }),
        "NSGenericException: *** Collection <VZSDKJNArray> was mutated while being enumerated.");
    const VZSDKJNObject dictionary = decodeCollection(R"({"a":1,"b":2})", true);
    // Two entries are needed so that one is still to be visited after the first removal.
    EXPECT_EQ(raisedBy([&] {
                  for (const auto& entry : *dictionary.dictionary())
                      dictionary.dictionary()->removeObjectForKey(entry.key);
              }),
              "NSGenericException: *** Collection <VZSDKJNDictionary> was mutated while being "
              "enumerated.");
}
