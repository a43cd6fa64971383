// When two messages count as copies of one: the same Message-ID and body, or without a
// Message-ID the same bytes, whatever line ends the mailbox format gave them.

#include "content/MessageIdentity.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The X-Gmail-Labels field is there so that the cases can change or drop it, since the key of a
// message with a Message-ID must not depend on it.
const std::string kMessage =
    "Message-ID: <1@example.com>\r\nSubject: a\r\nX-Gmail-Labels: Inbox\r\n\r\nline\r\nline\r\n";

TEST(DuplicateKey, CopiesOfOneMessage) {
    struct Case {
        const char* name;
        std::string other;
    };
    // Each entry must give the key of kMessage. The last one also folds the Message-ID onto a
    // continuation line and leaves a blank after it, so the value has to be unfolded and trimmed
    // before it is used.
    const Case cases[] = {
        {"the same bytes", kMessage},
        {"LF line ends",
         "Message-ID: <1@example.com>\nSubject: a\nX-Gmail-Labels: Inbox\n\nline\nline\n"},
        {"a blank line more at the end", kMessage + "\r\n"},
        {"other header fields (another label)",
         "Subject: a\r\nX-Gmail-Labels: Work\r\nMessage-ID:\r\n <1@example.com> \r\n\r\n"
         "line\r\nline\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DuplicateKey(c.other), DuplicateKey(kMessage)) << c.name;
    }
}

TEST(DuplicateKey, DifferentMessages) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
    };
    // The pairs must give different keys. "line" against "Line" shows that body text is compared
    // by case. In the last pair the bodies are equal, so taking the body's Message-ID line for a
    // header would wrongly give both the same key.
    const Case cases[] = {
        {"the same Message-ID, another body", kMessage,
         "Message-ID: <1@example.com>\r\nSubject: a\r\n\r\nline\r\nLine\r\n"},
        {"the same body, another Message-ID", kMessage,
         "Message-ID: <2@example.com>\r\nSubject: a\r\nX-Gmail-Labels: Inbox\r\n\r\nline\r\n"
         "line\r\n"},
        {"no Message-ID, another header", "Subject: a\r\n\r\nline\r\n",
         "Subject: b\r\n\r\nline\r\n"},
        {"no Message-ID against one", "Subject: a\r\n\r\nline\r\n",
         "Message-ID: <3@example.com>\r\nSubject: a\r\n\r\nline\r\n"},
        {"an empty Message-ID is none", "Message-ID: \r\nSubject: a\r\n\r\nline\r\n",
         "Message-ID: \r\nSubject: a\r\n\r\nother\r\n"},
        {"a Message-ID in the body is none", "Subject: a\r\n\r\nMessage-ID: <1@example.com>\r\n",
         "Subject: b\r\n\r\nMessage-ID: <1@example.com>\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(DuplicateKey(c.first), DuplicateKey(c.second)) << c.name;
    }
}

TEST(DuplicateKey, WithoutMessageIdTheWholeMessageIsHashed) {
    // SHA-256("abc") from FIPS 180-2, appendix B.1.
    EXPECT_EQ(DuplicateKey("abc\r\n"),
              "message ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The same digest comes back because only the body "abc" is hashed here, without the header.
    // The leading "id" or "message" keeps the two kinds of key apart.
    EXPECT_EQ(DuplicateKey("Message-ID: <x@y>\r\n\r\nabc"),
              "id <x@y> body ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tarnwick
