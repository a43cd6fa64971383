#pragma once
// A Content-Type or Content-Disposition value read only when it has the plain form
//     type "/" subtype *( ";" attribute "=" value )      (Content-Type)
//     disposition      *( ";" attribute "=" value )      (Content-Disposition)
// with blanks and folds between the items, each name a token without '*' (no RFC 2231
// continuations), each value a token or a quoted string without backslashes, without an
// encoded word ("=?") and without bytes past ASCII. Every such value means the same to any
// MIME parser (a ';' at the very end is passed over); anything else (comments, a doubled
// ';', an empty quoted value, a broken item) is
// refused, and the caller parses the message in full.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

struct StrictMediaValue {
    std::string_view type;
    std::string_view subtype;  // empty for a disposition
    std::vector<std::pair<std::string_view, std::string_view>> parameters;  // values unquoted

    // The value of the parameter of that name (ignoring case); none when it is absent. A value
    // with two parameters of one name is refused, as is a quoted value with a blank at either
    // end.
    std::optional<std::string_view> Parameter(std::string_view name) const;
};

std::optional<StrictMediaValue> ReadStrictMediaValue(std::string_view value, bool withSubtype);

// Only the leading "type/subtype" of a Content-Type value (after blanks, followed by the end,
// a blank or ';'), parameters unread.
std::optional<StrictMediaValue> ReadStrictMediaType(std::string_view value);

}  // namespace tarnwick
