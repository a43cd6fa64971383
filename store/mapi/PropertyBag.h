#pragma once
// A set of MAPI properties keyed by tag. Strings are held as UTF-8 and stored as UTF-16LE;
// times are FILETIME (100 ns ticks since 1601-01-01 UTC); binaries are raw bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/mapi/PropTags.h"

namespace tarnwick::store::mapi {

struct PropertyValue {
    std::int64_t integer = 0;         // Integer16/32/64, Boolean, Time, ErrorCode
    double real = 0;                  // Floating64
    std::string bytes;                // String (UTF-8), Binary, Guid
    std::vector<std::string> values;  // multi-valued strings (UTF-8) and binaries
};

class PropertyBag {
  public:
    using Entry = std::pair<PropTag, PropertyValue>;

    void SetInt32(PropTag tag, std::int32_t value) { Set(tag).integer = value; }
    void SetBool(PropTag tag, bool value) { Set(tag).integer = value ? 1 : 0; }
    void SetInt64(PropTag tag, std::int64_t value) { Set(tag).integer = value; }
    void SetTime(PropTag tag, std::int64_t filetime) { Set(tag).integer = filetime; }
    void SetString(PropTag tag, std::string utf8) { Set(tag).bytes = std::move(utf8); }
    void SetBinary(PropTag tag, std::string bytes) { Set(tag).bytes = std::move(bytes); }
    void SetMulti(PropTag tag, std::vector<std::string> values) {
        Set(tag).values = std::move(values);
    }
    void SetValue(PropTag tag, PropertyValue value) { Set(tag) = std::move(value); }
    void Remove(PropTag tag);

    bool Has(PropTag tag) const { return Find(tag) != nullptr; }
    const PropertyValue* Find(PropTag tag) const;
    std::int64_t Integer(PropTag tag, std::int64_t fallback = 0) const;
    // The string or binary value, or empty.
    std::string_view Bytes(PropTag tag) const;

    // Every property in increasing tag order.
    const std::vector<Entry>& All() const { return values_; }

  private:
    // A property id holds one value: setting a tag drops the id's value of another type.
    PropertyValue& Set(PropTag tag);

    // The position of the first entry whose tag is not below `tag`.
    std::vector<Entry>::const_iterator LowerBound(PropTag tag) const;

    // Sorted by tag. A message holds a few dozen properties, so a sorted array beats a tree:
    // one allocation instead of one per property, and look-ups that stay in the cache.
    std::vector<Entry> values_;
};

// FILETIME of a Unix time in seconds.
constexpr std::int64_t FileTimeFromUnix(std::int64_t seconds) {
    return (seconds + 11644473600LL) * 10000000LL;
}

}  // namespace tarnwick::store::mapi
