/*
 * Drives the model behind the save dialog without a window: clicks go in by control id, and
 * control states, chosen options and error texts come out. Clicks and typed text change the model
 * alone; PressOk then checks the folder and copies the choices into a SaveOptions. Paths are
 * judged through predicates passed in by the caller, so the tests can invent them and need no
 * files. In the returned optional, a value is the message for the user and no value means there is
 * nothing to complain about.
 */
#include "output/SaveDialogModel.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnwick {
namespace {

// "ce" checked+enabled, "-e" unchecked+enabled, "c-" checked+disabled, "--" neither.
std::string Look(const SaveDialogModel& model, int id) {
    const ControlState state = model.State(id);
    return std::string(state.checked ? "c" : "-") + (state.enabled ? "e" : "-");
}

// Joins the looks in a fixed order with a space after each, so an expected string has nine pairs
// and ends in a space. Changing the order of the ids means changing the looks column of every case
// as well.
std::string Looks(const SaveDialogModel& model) {
    std::string text;
    for (int id : {kSaveAsPstRadio, kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck,
                   kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio,
                   kKeepHierarchyCheck}) {
        text += Look(model, id) + " ";
    }
    return text;
}

TEST(SaveDialogModel, ControlStatesAndKindAfterEachClickSequence) {
    struct Case {
        const char* name;
        std::vector<int> clicks;
        //                   PST 1023 1021 1001 EML MSG RTF HTML 1000
        const char* looks;
        SaveKind kind;
        bool attach;
    };
    // Choosing PST enables the three controls that belong to it and checks kSeparatePstRadio.
    // Leaving PST disables them again and clears the two radios but not the attach tick, so the
    // MSG row expects "c-" and attach stays true.
    const std::vector<Case> cases = {
        {"opening state", {}, "-e -- -- -- ce -e -e -e -e ", SaveKind::Eml, false},
        {"save as PST",
         {kSaveAsPstRadio},
         "ce ce -e -e -e -e -e -e -e ",
         SaveKind::SeparatePst,
         false},
        {"single PST",
         {kSaveAsPstRadio, kSinglePstRadio},
         "ce -e ce -e -e -e -e -e -e ",
         SaveKind::SinglePst,
         false},
        {"PST, tick attach, then MSG keeps the tick",
         {kSaveAsPstRadio, kAttachToOutlookCheck, kSaveAsMsgRadio},
         "-e -- -- c- -e ce -e -e -e ",
         SaveKind::Msg,
         true},
        {"EML then HTML",
         {kSaveAsEmlRadio, kSaveAsHtmlRadio},
         "-e -- -- -- -e -e -e ce -e ",
         SaveKind::Html,
         false},
        {"RTF with hierarchy",
         {kSaveAsRtfRadio, kKeepHierarchyCheck},
         "-e -- -- -- -e -e ce -e ce ",
         SaveKind::Rtf,
         false},
        {"a disabled control ignores clicks",
         {kSinglePstRadio, kAttachToOutlookCheck},
         "-e -- -- -- ce -e -e -e -e ",
         SaveKind::Eml,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDialogModel model;
        for (int id : c.clicks)
            model.Click(id);
        EXPECT_EQ(Looks(model), c.looks);
        // PressOk refuses an empty folder, so a path is set here and the predicate accepts it;
        // only the kind and the attach flag are then left to compare.
        model.SetDestinationText("/out");
        SaveOptions options;
        ASSERT_FALSE(model.PressOk(options, [](const std::string&) { return true; }));
        EXPECT_EQ(options.kind, c.kind);
        EXPECT_EQ(options.attachToProfile, c.attach);
    }
}

TEST(SaveDialogModel, OkRules) {
    const std::set<std::string> existing = {"/out", "/out/", "/a-file", "E:\\Out"};
    const ExistsTest exists = [&](const std::string& path) { return existing.count(path) > 0; };
    struct Case {
        const char* typed;
        PathStyle style;
        const char* stored;  // empty: refused
    };
    // The style decides which separator is appended when the typed path lacks one: /out becomes
    // /out/, while /out/ gets no second slash.
    const std::vector<Case> cases = {
        {"/out", PathStyle::Posix, "/out/"},
        {"/out/", PathStyle::Posix, "/out/"},
        {"/a-file", PathStyle::Posix, "/a-file/"},  // an existing file passes the test
        {"E:\\Out", PathStyle::Windows, "E:\\Out\\"},
        {" /out", PathStyle::Posix, ""},  // taken as typed, not trimmed
        {"/missing", PathStyle::Posix, ""},
        {"", PathStyle::Posix, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SaveDialogModel model;
        model.SetDestinationText(c.typed);
        SaveOptions options;
        // Html differs from Eml, the kind a fresh model would store, so a refused OK that wrote
        // its options anyway would be noticed.
        options.kind = SaveKind::Html;
        const auto message = model.PressOk(options, exists, c.style);
        if (*c.stored == '\0') {
            EXPECT_EQ(message, std::optional<std::string>(
                                   "Please select valid folder path to save the recovered files."));
            EXPECT_EQ(options.kind, SaveKind::Html) << "a refused OK writes nothing";
        } else {
            EXPECT_FALSE(message);
            EXPECT_EQ(options.destinationFolder.string(), c.stored);
        }
    }
    EXPECT_TRUE(SaveDialogModel::SwallowsKey("Enter"));
    EXPECT_TRUE(SaveDialogModel::SwallowsKey("Escape"));
}

TEST(SaveDialogModel, FolderPicker) {
    const ExistsTest exists = [](const std::string& p) { return p == "/out" || p == "/f"; };
    const ExistsTest isDirectory = [](const std::string& p) { return p == "/out"; };
    SaveDialogModel model;
    model.SetDestinationText("typed");
    // The picker's answer is trimmed of blanks and line ends, unlike text typed into the field. A
    // path that exists but is no folder is dropped without a message, and a refusal leaves the
    // earlier text in place.
    EXPECT_FALSE(model.ApplyPickedFolder("  /out \n", exists, isDirectory));
    EXPECT_EQ(model.DestinationText(), "/out");
    EXPECT_FALSE(model.ApplyPickedFolder("/f", exists, isDirectory)) << "exists, not a folder";
    EXPECT_EQ(model.DestinationText(), "/out");
    EXPECT_EQ(model.ApplyPickedFolder("", exists, isDirectory),
              std::optional<std::string>("Please select valid folder path."));
    EXPECT_EQ(model.ApplyPickedFolder("/gone", exists, isDirectory),
              std::optional<std::string>("Please select valid folder path."));
    EXPECT_EQ(model.DestinationText(), "/out");
}

}  // namespace
}  // namespace tarnwick
