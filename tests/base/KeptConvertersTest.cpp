// Converters kept open per thread: a kept converter reads every text from the initial shift
// state, a charset iconv does not know stays unknown, the cache stays right past its size and
// on several threads at once, and the charsets of encoded words are found in header text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/CodePage.h"
#include "base/KeptConverters.h"

namespace tarnwick {
namespace {

std::string Converted(const std::string& charset, const std::string& bytes) {
    std::string utf8;
    EXPECT_TRUE(CharsetToUtf8(charset, bytes, utf8)) << charset;
    return utf8;
}

TEST(KeptConvertersTest, EachTextStartsInTheInitialShiftState) {
    // "こん" in ISO-2022-JP without the escape back to ASCII: the converter ends in JIS X 0208.
    const std::string shifted = "\x1b$B$3$s";
    EXPECT_EQ(Converted("ISO-2022-JP", shifted), "\xe3\x81\x93\xe3\x82\x93");
    // The same converter again: "$3" read as ASCII, not as a kanji pair.
    EXPECT_EQ(Converted("ISO-2022-JP", "$3$s"), "$3$s");
    // And after a text with an ill-formed byte in the middle of a shifted run.
    EXPECT_EQ(Converted("ISO-2022-JP", "\x1b$B$3\xff"), "\xe3\x81\x93\xef\xbf\xbd");
    EXPECT_EQ(Converted("ISO-2022-JP", "ab"), "ab");
}

TEST(KeptConvertersTest, AnUnknownCharsetStaysUnknown) {
    std::string utf8 = "left alone";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(CharsetToUtf8("x-no-such-charset", "abc", utf8));
        EXPECT_EQ(KeptConverterToUtf8("x-no-such-charset"), reinterpret_cast<iconv_t>(-1));
    }
}

TEST(KeptConvertersTest, ConvertsRightPastTheCacheSize) {
    // More names than the cache keeps, twice round: converters closed to make room are
    // opened again, never used after closing (the sanitizer build would see that).
    std::vector<std::string> names;
    for (int n = 1; n <= 16; ++n) {
        if (n != 12)  // ISO-8859-12 was never made
            names.push_back("ISO-8859-" + std::to_string(n));
    }
    for (const char* name : {"CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255",
                             "CP1256", "CP1257", "CP1258", "KOI8-R", "KOI8-U", "CP437",
                             "CP850", "CP866", "MACINTOSH", "GBK", "BIG5", "EUC-KR",
                             "SHIFT_JIS", "EUC-JP"})
        names.push_back(name);
    ASSERT_GT(names.size(), 32U);
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names)
            EXPECT_EQ(Converted(name, "plain ASCII"), "plain ASCII") << name;
    }
    EXPECT_EQ(Converted("ISO-8859-2", "\xb1"), "\xc4\x85");  // ą
    EXPECT_EQ(Converted("KOI8-R", "\xf0"), "\xd0\x9f");      // П
}

TEST(KeptConvertersTest, ThreadsEachUseTheirOwn) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                std::string utf8;
                const bool known = CharsetToUtf8(i % 2 == 0 ? "ISO-2022-JP" : "KOI8-R",
                                                 i % 2 == 0 ? "\x1b$B$3$s" : "\xf0", utf8);
                const std::string expected =
                    i % 2 == 0 ? "\xe3\x81\x93\xe3\x82\x93" : "\xd0\x9f";
                if (!known || utf8 != expected)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Whether this process has the C library's module for a charset loaded.
bool ModuleLoaded(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= file.size() + 1 &&
            line.compare(line.size() - file.size() - 1, std::string::npos, "/" + file) == 0)
            return true;
    }
    return false;
}

TEST(KeptConvertersTest, EncodedWordsLoadTheirCharsets) {
    struct Case {
        const char* headers;
        const char* module;  // loaded afterwards
    };
    const Case cases[] = {
        {"Subject: =?koi8-u?B?8A==?=\r\n", "KOI8-U.so"},
        {"Subject: plain =?ISO-8859-13?Q?x?= end\r\n", "ISO8859-13.so"},
        {"To: =?cp1257*lt?Q?x?= <a@example.org>\r\n", "CP1257.so"},  // RFC 2231 language
        {"X: no word\r\nSubject: =?ISO-8859-14?Q?a?=", "ISO8859-14.so"},  // at the very end
    };
    for (const Case& c : cases) {
        if (ModuleLoaded(c.module)) {
            ADD_FAILURE() << c.module << " was loaded before the test";
            continue;
        }
        KeepEncodedWordCharsets(c.headers);
        EXPECT_TRUE(ModuleLoaded(c.module)) << c.headers;
    }
    // Broken words load nothing and read no byte past the text.
    for (const char* broken : {"=?", "Subject: =?", "=?koi8-r", "=??Q?x?=",
                               "=?a-name-much-longer-than-any-charset-has-ever-been?Q?x?="}) {
        const std::string heap(broken);  // exactly its size, for the sanitizer
        KeepEncodedWordCharsets(heap);
    }
    EXPECT_FALSE(ModuleLoaded("KOI8-R.so"));
}

}  // namespace
}  // namespace tarnwick
