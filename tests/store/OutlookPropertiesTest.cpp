// What Outlook writes on every object of its own files, against what we write: for each kind
// of object (the store, Deleted Items, other folders, received messages, recipient rows,
// attachments) the properties that every such object of the Outlook-made Unicode PSTs of the
// shared corpus carries, read through libpff and pst-extractor, must be on every such object of
// a PST we write from real imported mail, unless the short list of exceptions below says why
// not. Both sides are read by the same independent readers; our own reader plays no part.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "store/import/EmlImport.h"
#include "store/pst/Format.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstReader.h"
#include "store/pst/PstWriter.h"
#include "store/pst/Sink.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using testing::TempDir;
using Tags = std::set<std::string>;
// Per kind, the tags every object of that kind carries; a kind no file has is absent.
using Common = std::map<std::string, Tags>;

// Properties of Outlook's objects we do not write, each with its reason. A property that stands
// here must not be written by us (the test says when an entry is no longer needed).
struct Exception {
    // Must be spelled as the readers name the kind in their output, since it is looked up by that
    // text.
    const char* kind;
    // In the readers' spelling too: property id and type as eight hex digits, so "0E230003" is id
    // 0E23 with type 0003, a 32-bit integer. A named property is "{set GUID}:name/type".
    const char* tag;
    const char* reason;
};
// An entry holds only while two things are true: every Outlook object of the kind carries the tag,
// and not all of ours do. The first test below fails when either stops being so, which keeps the
// list from going out of date. When adding an entry, copy the tag from the "missing" text of that
// failure.
const std::vector<Exception>& Exceptions() {
    // The mail of the corpus PSTs came from an Exchange mailbox (go-pst-support.pst: an
    // Exchange 2010 export read over IMAP); what its server stamped on each message belongs to
    // that account, which mail imported from a file never had.
    static const std::vector<Exception> list = {
        {"message", "0E230003",
         "PidTagInternetArticleNumber: the number the Exchange server gave the message for "
         "IMAP and NNTP clients"},
        {"message", "0E2F0003",
         "the Exchange server's IMAP UID of the message (the article number again in every "
         "Outlook file)"},
        {"message", "1015001F",
         "PidTagBodyContentId: the Content-ID Exchange gave the body it stored"},
        {"message", "62000003", "Exchange store bookkeeping, not in [MS-OXPROPS]"},
        {"message", "62010003", "Exchange store bookkeeping, not in [MS-OXPROPS]"},
        {"message", "65C60003",
         "PidTagSecureSubmitFlags: how the Exchange transport accepted the message"},
        {"message", "65F50040",
         "an Exchange store time, not in [MS-OXPROPS] (the submit time once more)"},
        {"message", "68270003", "Exchange store bookkeeping, not in [MS-OXPROPS]"},
        {"message", "{00020386-0000-0000-c000-000000000046}:x-ms-exchange-imapappendstamp/001F",
         "the Exchange IMAP service's stamp of the server that stored the message"},
        {"message", "{33eba41f-7aa8-422e-be7b-79e1a98e54b3}:ConversationIndexTrackingEx/001F",
         "Exchange's record of how it tracked the conversation (names the server's build); "
         "PidTagConversationIndexTracking is the client's own"},
        {"message", "{9137a2fd-2fa5-4409-91aa-2c3ee697350a}:SourceEntryID/0102",
         "left by Exchange's mailbox move: the entry id in the mailbox it came from"},
        {"message", "{9137a2fd-2fa5-4409-91aa-2c3ee697350a}:SourceLastModifiedTimestamp/0040",
         "left by Exchange's mailbox move: the time it was last changed there"},
        {"attachment", "3712001F",
         "PidTagAttachContentId: Exchange gives every attachment a Content-ID; ours keep the "
         "one their MIME part had, as a body that refers to it needs"},
    };
    return list;
}

// The mail a user imports: received Internet mail of the usual shapes.
struct MailCase {
    const char* name;
    const char* mime;
};
// Between them the mails must yield at least one object of each kind that the corpus has, or the
// comparison stops at that kind; attachments, for instance, come from "Attachments" and
// "ForwardedMessage". A mail added here can also shrink what all our objects have in common, as
// one message without a tag is enough to make it missing.
const std::vector<MailCase>& Mails() {
    static const std::vector<MailCase> mails = {
        {"PlainText",
         "From: Ann Example <ann@example.com>\r\n"
         "To: Bob Builder <bob@example.com>, carol@example.com\r\n"
         "Cc: Dan <dan@example.org>\r\n"
         "Subject: Quarterly figures\r\n"
         "Date: Tue, 14 Nov 2023 22:13:20 +0100\r\n"
         "Message-ID: <figures-1@example.com>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "The figures are in.\r\n"},
        {"HtmlAlternative",
         "From: =?iso-8859-1?q?J=FCrgen_M=FCller?= <juergen@example.de>\r\n"
         "To: bob@example.com\r\n"
         "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\n"
         "Date: Wed, 15 Nov 2023 08:00:00 +0000\r\n"
         "Message-ID: <gruesse@example.de>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "Content-Type: text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "\r\n"
         "Sch=F6ne Gr=FC=DFe\r\n"
         "--b1\r\n"
         "Content-Type: text/html; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "\r\n"
         "<html><body><p>Sch=F6ne Gr=FC=DFe</p></body></html>\r\n"
         "--b1--\r\n"},
        {"Attachments",
         "From: Ann Example <ann@example.com>\r\n"
         "To: bob@example.com\r\n"
         "Subject: Reports\r\n"
         "Date: Thu, 16 Nov 2023 09:30:00 -0500\r\n"
         "Message-ID: <reports@example.com>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"m1\"\r\n"
         "\r\n"
         "--m1\r\n"
         "Content-Type: text/plain; charset=us-ascii\r\n"
         "\r\n"
         "Two reports attached.\r\n"
         "--m1\r\n"
         "Content-Type: application/pdf; name=\"quarterly report 2023.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"quarterly report 2023.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "JVBERi0xLjQKJSBmaXJzdAo=\r\n"
         "--m1\r\n"
         "Content-Type: application/pdf; name=\"quarterly report 2024.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"quarterly report 2024.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "JVBERi0xLjQKJSBzZWNvbmQK\r\n"
         "--m1--\r\n"},
        {"ForwardedMessage",
         "From: Bob Builder <bob@example.com>\r\n"
         "To: Ann Example <ann@example.com>\r\n"
         "Subject: Fwd: Quarterly figures\r\n"
         "Date: Fri, 17 Nov 2023 10:00:00 +0000\r\n"
         "Message-ID: <fwd-1@example.com>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"f1\"\r\n"
         "\r\n"
         "--f1\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "See below.\r\n"
         "--f1\r\n"
         "Content-Type: message/rfc822\r\n"
         "Content-Disposition: attachment\r\n"
         "\r\n"
         "From: Ann Example <ann@example.com>\r\n"
         "To: bob@example.com\r\n"
         "Subject: Quarterly figures\r\n"
         "Date: Tue, 14 Nov 2023 22:13:20 +0100\r\n"
         "Message-ID: <figures-1@example.com>\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "The figures are in.\r\n"
         "--f1--\r\n"},
        {"Reply",
         "From: Carol <carol@example.com>\r\n"
         "To: Ann Example <ann@example.com>\r\n"
         "Subject: Re: Quarterly figures\r\n"
         "Date: Sat, 18 Nov 2023 11:11:11 +0000\r\n"
         "Message-ID: <reply-1@example.com>\r\n"
         "In-Reply-To: <figures-1@example.com>\r\n"
         "References: <figures-1@example.com>\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Thanks.\r\n"},
    };
    return mails;
}

// Narrows the set of each kind to the tags that all its objects so far share, and counts the
// objects. Objects with {A, B} and then {B, C} leave {B} and a count of 2. The results add to what
// common and counts already hold, so ReadKinds can feed two views into one Reading.
void AddKinds(const nlohmann::json& view, Common& common, std::map<std::string, int>& counts) {
    for (const auto& [kind, objects] : view.items()) {
        // Entries that are not lists of objects are passed over, as is the readers' "errors"
        // entry, which is no kind.
        if (!objects.is_array() || kind == "errors")
            continue;
        for (const nlohmann::json& object : objects) {
            // The std::set sorts the tags and drops repeats; std::set_intersection needs both
            // inputs in the same order.
            const Tags tags = object["tags"].get<Tags>();
            auto it = common.find(kind);
            if (it == common.end()) {
                // The first object gives its tags whole. Starting from an empty set instead would
                // leave every later intersection empty.
                common[kind] = tags;
            } else {
                // Collected in a separate set, because the old one is still being read during the
                // intersection.
                Tags both;
                std::set_intersection(it->second.begin(), it->second.end(), tags.begin(),
                                      tags.end(), std::inserter(both, both.end()));
                it->second = std::move(both);
            }
            ++counts[kind];
        }
    }
}

// A Unicode PST says so in its header: wVer 23 at offset 10.
bool IsUnicodePst(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk, where text mode on Windows would translate
    // line ends.
    std::ifstream in(file, std::ios::binary);
    char header[12] = {};
    in.read(header, sizeof header);
    // The stream is false if the file did not open or has fewer than 12 bytes, so neither counts
    // as Unicode. wVer is little-endian, so offset 10 holds its low byte; a higher version than 23
    // passes too. The cast keeps a byte from 0x80 up from comparing as negative.
    return in && std::string(header, 4) == "!BDN" && static_cast<unsigned char>(header[10]) >= 23;
}

// What one PST's objects carry, by kind, through libpff and (recipient rows) pst-extractor.
struct Reading {
    Common common;
    // Has the same keys as common, since AddKinds fills both for each object. Merge relies on
    // that.
    std::map<std::string, int> counts;
};
// Failures here are recorded with EXPECT, as gtest's fatal assertions work only in functions that
// return void. The reading therefore goes on after one, and the checks before AddKinds keep an
// unusable view out of it. A caller can get back a Reading that lacks some kinds.
Reading ReadKinds(const std::filesystem::path& pst) {
    Reading reading;
    const nlohmann::json libpff = testing::ReadPropertyTagsWithLibpff(pst);
    EXPECT_TRUE(libpff.is_object()) << "libpff could not read " << pst;
    if (libpff.is_object())
        AddKinds(libpff, reading.common, reading.counts);
    const testing::PstExtractorView rows =
        testing::RunPstExtractorScript("pst_extractor_props.js", pst);
    EXPECT_TRUE(rows.error.empty()) << rows.error;
    if (!rows.tree.is_null())
        AddKinds(rows.tree, reading.common, reading.counts);
    return reading;
}

// Does across files what AddKinds does across objects. A kind that a file does not have is left
// alone rather than emptied: if one file's attachments share {A, B} and the next file has no
// attachments, {A, B} stays the requirement. The order of the files makes no difference to the
// result.
void Merge(Common& into, std::map<std::string, int>& counts, const Reading& reading) {
    for (const auto& [kind, tags] : reading.common) {
        auto it = into.find(kind);
        if (it == into.end()) {
            into[kind] = tags;
        } else {
            Tags both;
            std::set_intersection(it->second.begin(), it->second.end(), tags.begin(), tags.end(),
                                  std::inserter(both, both.end()));
            it->second = std::move(both);
        }
        // The at() throws if a kind has tags but no count, which AddKinds does not let happen.
        counts[kind] += reading.counts.at(kind);
    }
}

// Runs the mails through the same ImportMessage and PstWriter calls for both tests, into one
// folder. The returned path lies inside dir, so the caller must keep that directory for as long as
// it reads the file.
std::filesystem::path WriteOurPst(const TempDir& dir) {
    const std::filesystem::path path = dir / "ours.pst";
    pst::FileSink sink(path);
    pst::PstWriter writer(sink);
    const auto inbox = writer.CreateFolder(writer.TopOfPersonalFolders(), "Inbox");
    for (const MailCase& mail : Mails())
        writer.AddMessage(inbox, ImportMessage(mail.mime));
    // Must come after the last AddMessage and before the file is read. The writer and then the
    // sink are destroyed on return, so the caller opens the file with both gone.
    writer.Finish();
    return path;
}

// Gives the tags in sorted order with single spaces between them, and "" for an empty set. The
// tests compare the result with "", so a failure prints the tags themselves.
std::string Join(const Tags& tags) {
    std::string out;
    for (const std::string& tag : tags)
        out += (out.empty() ? "" : " ") + tag;
    return out;
}

// The check goes one way: tags or kinds that we write and Outlook does not are no failure. What is
// required is the intersection over all corpus files, so adding a PST to the corpus can drop
// requirements for a kind it has and can bring in a kind not seen before.
TEST(OutlookPropertiesTest, OursCarryWhatEveryOutlookObjectCarries) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    // The empty path is tested first, because empty / "pst" would be a "pst" folder in the working
    // directory. Without the corpus there is nothing to compare with, so the test is skipped, not
    // failed.
    if (corpus.empty() || !std::filesystem::is_directory(corpus / "pst"))
        GTEST_SKIP() << "the shared corpus of Outlook-made PSTs is absent";
    Common outlook;
    std::map<std::string, int> outlookCounts;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "pst")) {
        if (entry.path().extension() == ".pst" && IsUnicodePst(entry.path()))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the files be read, and their failures
    // reported, in the same order on each run.
    std::sort(files.begin(), files.end());
    // With no files there would be no kinds to compare, and the loop over them would pass without
    // checking a thing.
    ASSERT_FALSE(files.empty()) << "no Unicode PST in " << corpus / "pst";
    for (const auto& file : files) {
        const Reading reading = ReadKinds(file);
        Merge(outlook, outlookCounts, reading);
    }

    TempDir dir;
    const std::filesystem::path ours = WriteOurPst(dir);
    // An empty list means the checker found no problem. A failure here points to the file's
    // structure rather than to a property that was left out.
    EXPECT_EQ(pst::CheckPstFile(ours), std::vector<std::string>{});
    const Reading reading = ReadKinds(ours);

    // Keyed by kind and then tag, so a tag excepted for messages is still required of attachments.
    std::map<std::string, std::map<std::string, std::string>> exceptions;
    for (const Exception& e : Exceptions())
        exceptions[e.kind][e.tag] = e.reason;
    for (const auto& [kind, expected] : outlook) {
        SCOPED_TRACE("kind " + kind);
        const auto it = reading.common.find(kind);
        // Fatal because the iterator is used next; the kinds after this one are then not compared.
        ASSERT_NE(it, reading.common.end()) << "our PST has no object of kind " << kind;
        const Tags& have = it->second;
        Tags missing, excepted, stale;
        // Each required tag falls in one of four cases: ours and not listed is as it should be,
        // ours and listed is stale, absent and listed is excepted, absent and not listed is
        // missing. "Ours" means on all our objects of the kind, so a tag that a single message
        // lacks counts as absent.
        for (const std::string& tag : expected) {
            // Indexing adds an empty entry for a kind that has no exceptions, which the loop over
            // the exceptions below passes through without effect.
            const bool listed = exceptions[kind].count(tag) != 0;
            if (have.count(tag) != 0 && listed)
                stale.insert(tag);
            else if (have.count(tag) == 0)
                (listed ? excepted : missing).insert(tag);
        }
        // Printed on success too, to show how much was compared. The carried number is what
        // remains: of 40 required tags with 2 excepted and 1 missing, 37. Stale tags count as
        // carried.
        std::cout << "[ outlook  ] " << kind << ": " << expected.size() << " on all "
                  << outlookCounts[kind] << " objects of " << files.size() << " files; ours ("
                  << reading.counts.at(kind) << " objects) carry "
                  << expected.size() - missing.size() - excepted.size() << ", " << excepted.size()
                  << " excepted, " << missing.size() << " missing\n";
        EXPECT_EQ(Join(missing), "")
            << "Outlook writes these on every " << kind << " and we do not";
        EXPECT_EQ(Join(stale), "") << "excepted, but we write them now: drop the exception";
    }
    // Checks the list from the other side: an entry whose tag is no longer on all Outlook objects
    // of its kind excuses nothing and has to go. The count on the kind comes first so that
    // outlook[kind] is not reached for a kind the corpus lacks.
    for (const auto& [kind, tags] : exceptions) {
        for (const auto& [tag, reason] : tags) {
            EXPECT_TRUE(outlook.count(kind) != 0 && outlook[kind].count(tag) != 0)
                << "exception " << kind << " " << tag << " is for a property Outlook's files "
                << "do not all carry";
        }
    }
}

// The nodes of the store itself (not folders, messages or their tables) that every Outlook-made
// Unicode PST of the corpus has are all in ours. Those only some Outlook files have (the
// search gatherer's queue and descriptor, 0x281, 0x2A1, 0x321, absent from Outlook's newest
// empty store) are no requirement.
TEST(OutlookPropertiesTest, OursHaveTheNodesEveryOutlookFileHas) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty() || !std::filesystem::is_directory(corpus / "pst"))
        GTEST_SKIP() << "the shared corpus of Outlook-made PSTs is absent";
    // Takes the file as bytes and returns just the node ids, which are plain numbers, so nothing
    // in the result refers to the buffer once the call is over.
    const auto storeNodes = [](std::string_view bytes) {
        pst::PstReader reader(bytes);
        std::vector<std::string> problems;
        reader.ReadBTrees(problems);
        std::set<std::uint32_t> nids;
        for (const auto& [nid, info] : reader.Nodes()) {
            // Folders and what hangs below them have indexes from 0x400 on.
            if (pst::NidIndex(nid) < 0x400)
                nids.insert(nid);
        }
        return nids;
    };
    // Empty until the first file is read, which tells "no file yet" from "nothing in common". A
    // plain set could not: once the intersection became empty, the next file would fill it again.
    std::optional<std::set<std::uint32_t>> common;
    // No sorting is needed here, since an intersection comes out the same in whatever order the
    // files are taken.
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "pst")) {
        if (entry.path().extension() != ".pst" || !IsUnicodePst(entry.path()))
            continue;
        const std::set<std::uint32_t> nids = storeNodes(testing::ReadFileBytes(entry.path()));
        if (!common) {
            common = nids;
            continue;
        }
        std::set<std::uint32_t> both;
        std::set_intersection(common->begin(), common->end(), nids.begin(), nids.end(),
                              std::inserter(both, both.end()));
        common = std::move(both);
    }
    // Fatal, as common is dereferenced from here on and has no value if no file qualified.
    ASSERT_TRUE(common.has_value()) << "no Unicode PST in " << corpus / "pst";
    TempDir dir;
    const std::set<std::uint32_t> ours = storeNodes(testing::ReadFileBytes(WriteOurPst(dir)));
    std::string missing;
    // Nodes that ours has beyond the common ones are not looked at.
    for (std::uint32_t nid : *common) {
        if (ours.count(nid) == 0)
            missing += " 0x" + [&] {
                // Room for the eight hex digits of a 32-bit id and the terminating zero.
                char text[9];
                std::snprintf(text, sizeof text, "%X", nid);
                return std::string(text);
            }();
    }
    EXPECT_EQ(missing, "") << "nodes every Outlook file has and ours lacks";
    // Guards the check above, which would pass for lack of anything to find if the files shared
    // few nodes or none.
    EXPECT_GE(common->size(), 20U) << "the corpus files share suspiciously few nodes";
}

}  // namespace
}  // namespace tarnwick::store
