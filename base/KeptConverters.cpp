#include "base/KeptConverters.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

const iconv_t kUnknown = reinterpret_cast<iconv_t>(-1);

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == ':';
}

// Enough for the charsets of a mailbox; past it the converter used longest ago is closed, so
// a mailbox of odd names cannot make the cache grow without end.
constexpr std::size_t kMaxKept = 32;

class ConverterCache {
  public:
    ConverterCache() = default;
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;
    ~ConverterCache() {
        for (Entry& entry : entries_)
            Close(entry.converter);
    }

    iconv_t Get(std::string_view charset) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].charset == charset) {
                // Most recently used first, so the search is short and the eviction fair.
                if (i > 0)
                    std::swap(entries_[i], entries_[i - 1]);
                return Reset(entries_[i > 0 ? i - 1 : 0].converter);
            }
        }
        const std::string name(charset);
        const iconv_t converter = iconv_open("UTF-8", name.c_str());
        if (entries_.size() == kMaxKept) {
            Close(entries_.back().converter);
            entries_.pop_back();
        }
        entries_.push_back(Entry{name, converter});
        return converter;
    }

  private:
    struct Entry {
        std::string charset;
        iconv_t converter;
    };

    static iconv_t Reset(iconv_t converter) {
        if (converter != kUnknown)
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return converter;
    }

    static void Close(iconv_t converter) {
        if (converter != kUnknown)
            iconv_close(converter);
    }

    std::vector<Entry> entries_;
};

}  // namespace

iconv_t KeptConverterToUtf8(std::string_view charset) {
    thread_local ConverterCache cache;
    return cache.Get(charset);
}

void KeepEncodedWordCharsets(std::string_view headers) {
    // Longer names are no charset iconv knows.
    constexpr std::size_t kLongestName = 40;
    for (std::size_t at = headers.find("=?"); at != std::string_view::npos;
         at = headers.find("=?", at + 2)) {
        const std::size_t start = at + 2;
        std::size_t end = start;
        while (end < headers.size() && end - start <= kLongestName && IsNameByte(headers[end]))
            ++end;
        // "charset*language" (RFC 2231) names the charset before the star.
        if (end > start && end - start <= kLongestName && end < headers.size() &&
            (headers[end] == '?' || headers[end] == '*'))
            KeptConverterToUtf8(headers.substr(start, end - start));
    }
}

}  // namespace tarnwick
