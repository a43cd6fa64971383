#include "output/MailboxSurvey.h"

#include <algorithm>

#include "content/MessageDate.h"
#include "content/MimeMessage.h"
#include "output/EmlWriter.h"
#include "store/pst/Format.h"

namespace tarnwick {
namespace {

// The bytes of a message and their .eml form.
constexpr unsigned kSurveyCopies = 2;

struct Attachments {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

// Attachments as the rest of the program counts them: leaves that are no text and carry a
// name or file name.
Attachments AttachmentsOf(const std::string& eml) {
    Attachments found;
    const MimeMessage message = MimeMessage::LoadInPlace(eml);
    for (const MimePart& leaf : message.LeafParts()) {
        if (leaf.MediaType() != MediaType::Text && leaf.IsAttachment()) {
            ++found.count;
            found.bytes += leaf.Content().size();
        }
    }
    return found;
}

// What a message takes in a PST: text is kept as UTF-16 beside the transport headers (a text
// message of 9.9 kB took 22 kB, one of 150 bytes 1.8 kB), attachments decoded (base64 takes a
// third more in the message than the bytes it holds).
std::uint64_t StoredBytes(std::uint64_t emlBytes, const Attachments& attachments) {
    const std::uint64_t encoded = attachments.bytes / 3 * 4;
    const std::uint64_t text = emlBytes > encoded ? emlBytes - encoded : 0;
    return 1700 + text * 21 / 10 + attachments.bytes;
}

// The file around `stored` bytes of messages: the header, the folder tables and indexes
// written on completion (110 to 150 kB in files of 8 to 2,000 messages), in whole allocation
// intervals ([MS-PST] 2.2.2.7.2).
std::uint64_t PstFileBytes(std::uint64_t stored, std::uint64_t messages) {
    const std::uint64_t contents = stored + 128 * 1024 + 64 * messages;
    const std::uint64_t intervals = std::max<std::uint64_t>(
        1, (contents + store::pst::kAMapInterval - 1) / store::pst::kAMapInterval);
    return store::pst::kFirstAMap + intervals * store::pst::kAMapInterval;
}

}  // namespace

MailboxSurvey SurveyMailbox(const MailboxFile& mailbox, bool isImm,
                            const std::atomic<int>& running) {
    MailboxSurvey survey;
    survey.messages = mailbox.MessageCount();
    std::uint64_t stored = 0;
    for (std::uint64_t i = 0; i < survey.messages && running.load() != 0; ++i) {
        Result<std::string> raw = mailbox.ReadMessageBytes(i, kSurveyCopies);
        if (!raw) {
            ++survey.unreadable;
            continue;
        }
        const std::string eml = EmlBytesOf(std::move(*raw), isImm);
        survey.totalBytes += eml.size();
        if (eml.size() > survey.largestBytes) {
            survey.largestBytes = eml.size();
            survey.largestMessage = i + 1;
        }
        if (!MessageDate(eml)) {
            ++survey.withoutDate;
        }
        if (const std::optional<std::time_t> when = SentOrReceivedDate(eml)) {
            survey.earliest = survey.earliest ? std::min(*survey.earliest, *when) : *when;
            survey.latest = survey.latest ? std::max(*survey.latest, *when) : *when;
        }
        const Attachments attachments = AttachmentsOf(eml);
        survey.attachments += attachments.count;
        survey.attachmentBytes += attachments.bytes;
        stored += StoredBytes(eml.size(), attachments);
    }
    survey.estimatedPstBytes = PstFileBytes(stored, survey.messages);
    return survey;
}

}  // namespace tarnwick
