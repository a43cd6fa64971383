/*
 * Checks what arrives at the window when the core sends it progress, log lines and captions, and
 * how the stop command changes the running job. The recording host handles a message within Send,
 * so each test can look at the result on the next line.
 */
#include <gtest/gtest.h>

#include "tests/support/RecordingHost.h"

namespace tarnwick {
namespace {

TEST(WindowHost, ProgressRangeIsSixteenBitAndNonPositivePositionsAreIgnored) {
    ConverterState state;
    testing::RecordingHost host(state);
    // Only the low 16 bits of the upper limit survive: 70000 becomes 4464.
    host.Send(WindowMessage::UM_PROGRESS_RANGE, 0, 70000);
    EXPECT_EQ(host.progressHigh, 70000 - 65536);
    host.Send(WindowMessage::UM_PROGRESS_POS, 5);
    host.Send(WindowMessage::UM_PROGRESS_POS, 0);
    host.Send(WindowMessage::UM_PROGRESS_POS, 0xFFFFFFFFu);  // -1 as a signed 32-bit value
    EXPECT_EQ(host.progressPositions, std::vector<int>{5});
}

TEST(WindowHost, HandOverStringsAreReadDuringTheSend) {
    ConverterState state;
    testing::RecordingHost host(state);
    SendLogLine(state, host, "");
    SendCaption(state, host, "Inbox [3]");
    EXPECT_EQ(host.logPane, std::vector<std::string>{""});
    EXPECT_EQ(host.captions, std::vector<std::string>{"Inbox [3]"});
}

TEST(StopCommand, AsksThenClearsTheJobAndTheCurrentReader) {
    ConverterState state;
    testing::RecordingHost host(state);
    MailboxFile reader;
    // The stop command reaches the reader through this pointer, so it has to be set before the
    // calls below.
    state.CurrentMailbox = &reader;

    StopCommand(state, host);  // nothing runs: no question
    EXPECT_TRUE(host.messageBoxes.empty());

    state.JobRunning = 1;
    // One answer is queued and used up by the next call; with the queue empty, the call after it
    // gets Yes. A No must leave both flags at 1.
    host.answers = {MessageBoxAnswer::No};
    StopCommand(state, host);
    EXPECT_EQ(state.JobRunning.load(), 1);
    EXPECT_EQ(reader.ContinueFlag.load(), 1);

    StopCommand(state, host);  // answered Yes
    EXPECT_EQ(state.JobRunning.load(), 0);
    EXPECT_EQ(reader.ContinueFlag.load(), 0);
    EXPECT_EQ(host.messageBoxes.back(), "Are you sure to stop the running process?");
}

}  // namespace
}  // namespace tarnwick
