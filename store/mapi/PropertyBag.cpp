/*
 * Keeps at most one value per property id in a map ordered by tag, where the tags of one id lie
 * side by side. Reads need the exact tag, type included.
 */
#include "store/mapi/PropertyBag.h"

namespace tarnwick::store::mapi {

PropertyValue& PropertyBag::Set(PropTag tag) {
    // Type 0 sorts before the id's real tags, so the loop meets each of them.
    auto it = values_.lower_bound(MakeTag(TagId(tag), 0));
    auto existing = values_.end();
    while (it != values_.end() && TagId(it->first) == TagId(tag)) {
        if (it->first == tag) {
            // Steps on first; erasing other map entries leaves this iterator valid.
            existing = it++;
        } else {
            it = values_.erase(it);
        }
    }
    if (existing != values_.end()) {
        // Clears every field, so nothing of the old value survives.
        existing->second = PropertyValue{};
        return existing->second;
    }
    return values_.emplace_hint(it, tag, PropertyValue{})->second;
}

const PropertyValue* PropertyBag::Find(PropTag tag) const {
    auto it = values_.find(tag);
    return it == values_.end() ? nullptr : &it->second;
}

std::int64_t PropertyBag::Integer(PropTag tag, std::int64_t fallback) const {
    const PropertyValue* value = Find(tag);
    return value == nullptr ? fallback : value->integer;
}

std::string_view PropertyBag::Bytes(PropTag tag) const {
    const PropertyValue* value = Find(tag);
    return value == nullptr ? std::string_view() : std::string_view(value->bytes);
}

}  // namespace tarnwick::store::mapi
