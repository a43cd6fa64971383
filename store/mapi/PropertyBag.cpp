/*
 * Keeps the properties in one vector sorted by tag, so look-ups, writes and removals all start
 * from a binary search. Pointers, references and views handed out point into that vector, and a
 * later insertion or removal can invalidate them.
 */
#include "store/mapi/PropertyBag.h"

#include <algorithm>

namespace tarnwick::store::mapi {

std::vector<PropertyBag::Entry>::const_iterator PropertyBag::LowerBound(PropTag tag) const {
    return std::lower_bound(values_.begin(), values_.end(), tag,
                            [](const Entry& entry, PropTag key) { return entry.first < key; });
}

PropertyValue& PropertyBag::Set(PropTag tag) {
    // Type 0 sorts before the id's other types, so for 0x0037001F the scan starts from 0x00370000.
    auto at = static_cast<std::size_t>(LowerBound(MakeTag(TagId(tag), 0)) - values_.begin());
    std::size_t existing = values_.size();
    while (at < values_.size() && TagId(values_[at].first) == TagId(tag)) {
        if (values_[at].first == tag) {
            existing = at++;
        } else {
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (existing != values_.size()) {
        // Clears the fields the calling setter doesn't write.
        values_[existing].second = PropertyValue{};
        return values_[existing].second;
    }
    return values_.emplace(values_.begin() + static_cast<std::ptrdiff_t>(at), tag, PropertyValue{})
        ->second;
}

void PropertyBag::Remove(PropTag tag) {
    const auto it = LowerBound(tag);
    if (it != values_.end() && it->first == tag) {
        values_.erase(it);
    }
}

// The type must match too, not just the id.
const PropertyValue* PropertyBag::Find(PropTag tag) const {
    const auto it = LowerBound(tag);
    return it != values_.end() && it->first == tag ? &it->second : nullptr;
}

// The fallback covers an absent tag; a present string property gives its untouched integer, 0.
std::int64_t PropertyBag::Integer(PropTag tag, std::int64_t fallback) const {
    const PropertyValue* value = Find(tag);
    return value == nullptr ? fallback : value->integer;
}

// An absent tag and an empty value look alike here; Has tells them apart.
std::string_view PropertyBag::Bytes(PropTag tag) const {
    const PropertyValue* value = Find(tag);
    return value == nullptr ? std::string_view() : std::string_view(value->bytes);
}

}  // namespace tarnwick::store::mapi
