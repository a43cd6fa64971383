/*
 * Flattens the JSON folder tree a reader returns for a PST into a sorted list of folder paths with
 * their subjects, and compares it with what a test expects. OutlineOf finds the top folder and
 * hands its children to Collect, which recurses and gives each message to a callback, so one walk
 * serves both the plain listing and the sender and time checks. The full comparison runs the
 * structural check first, then libpff, readpst and pst-extractor.
 */
#include "tests/output/PstReaders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/pst/PstChecker.h"

namespace tarnwick::testing {
namespace {

// 2023-11-14 22:13:20 UTC as FILETIME and as Unix milliseconds.
constexpr std::int64_t kSentFiletime = 133444736000000000LL;
// FILETIME counts 100 ns steps from 1601: 133444736000000000 / 10000 - 11644473600000 =
// 1700000000000.
constexpr std::int64_t kSentUnixMs = 1700000000000LL;

void Collect(const nlohmann::json& folder, const std::string& path, Outline& out,
             const std::function<void(const nlohmann::json&)>& eachMessage) {
    std::vector<std::string> subjects;
    for (const nlohmann::json& message : folder["messages"]) {
        // A subject that is not a string, such as null, is kept as an empty one so that the
        // message still counts.
        subjects.push_back(message["subject"].is_string() ? message["subject"].get<std::string>()
                                                          : std::string());
        eachMessage(message);
    }
    // An empty folder without subfolders is listed with no subjects, so one that was not expected
    // fails the comparison.
    if (!subjects.empty() || folder["folders"].empty())
        out.emplace_back(path, subjects);
    for (const nlohmann::json& child : folder["folders"]) {
        const std::string name = child["name"].is_string() ? child["name"].get<std::string>() : "";
        Collect(child, path.empty() ? name : path + "/" + name, out, eachMessage);
    }
}

Outline OutlineOf(const nlohmann::json& tree,
                  const std::function<void(const nlohmann::json&)>& eachMessage) {
    Outline out;
    const nlohmann::json* top = FindFolder(tree, {"Top of Personal Folders"});
    if (top == nullptr)
        return out;
    for (const nlohmann::json& child : (*top)["folders"]) {
        const std::string name = child["name"].is_string() ? child["name"].get<std::string>() : "";
        // The name is tested at this level only; a deeper folder called "Deleted Items" is listed.
        if (name != "Deleted Items")
            Collect(child, name, out, eachMessage);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

Outline LibpffOutline(const std::filesystem::path& pst) {
    return OutlineOf(ReadWithLibpff(pst), [](const nlohmann::json&) {});
}

void ExpectReadersSee(const std::filesystem::path& pst, const Outline& expectedOutline,
                      bool checkSenders) {
    Outline expected = expectedOutline;
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(std::filesystem::exists(pst)) << pst;
    const std::vector<std::string> problems = store::pst::CheckPstFile(pst);
    EXPECT_TRUE(problems.empty()) << pst << ": " << (problems.empty() ? "" : problems[0]);

    const nlohmann::json libpff = ReadWithLibpff(pst);
    // On failure this leaves only this function; the calling test goes on.
    ASSERT_FALSE(libpff.is_null()) << "libpff cannot read " << pst;
    EXPECT_EQ(OutlineOf(libpff,
                        [&](const nlohmann::json& message) {
                            if (!checkSenders)
                                return;
                            EXPECT_EQ(message["sender_email"], "ann@example.com");
                            EXPECT_EQ(message["submit"], kSentFiletime);
                        }),
              expected)
        << "libpff, " << pst;

    // For readpst the subjects of all folders are pooled and sorted, so this finds lost, doubled
    // or changed messages but not a wrong folder or order. The two outlines cover those.
    std::vector<std::string> allSubjects;
    for (const auto& [folder, subjects] : expected)
        allSubjects.insert(allSubjects.end(), subjects.begin(), subjects.end());
    std::sort(allSubjects.begin(), allSubjects.end());
    std::vector<std::string> readpst = ReadWithReadpst(pst);
    std::sort(readpst.begin(), readpst.end());
    EXPECT_EQ(readpst, allSubjects) << "readpst, " << pst;

    const PstExtractorView extractor = ReadWithPstExtractor(pst);
    ASSERT_TRUE(extractor.error.empty()) << extractor.error;
    EXPECT_EQ(OutlineOf(extractor.tree,
                        [&](const nlohmann::json& message) {
                            if (!checkSenders)
                                return;
                            EXPECT_EQ(message["sender_email"], "ann@example.com");
                            EXPECT_EQ(message["submit_ms"], kSentUnixMs);
                        }),
              expected)
        << "pst-extractor, " << pst;
    EXPECT_TRUE(PstExtractorComplaints(extractor.tree).empty()) << pst;
}

}  // namespace tarnwick::testing
