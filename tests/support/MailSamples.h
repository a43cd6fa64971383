#pragma once
// Messages for the tests that hold a quick reading of mail against the full MIME parse: the
// shared corpus split into messages, the shapes of the generated benchmark mailbox, and random
// edits of a message that tempt a structure reader into a wrong turn.

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::testing {

// The messages of the corpus (each mailbox of mbox/ split, each other file of mbox/, eml/ and
// malformed/ one message), each with a label that names it.
std::vector<std::pair<std::string, std::string>> CorpusMessages(
    const std::filesystem::path& corpus);

// The benchmark mailbox's three shapes (0 plain text, 1 alternative, 2 mixed with a base64
// attachment), with or without an encoded subject, LF line ends, behind an mbox separator.
std::string GeneratedShape(int shape, bool encodedSubject);

// Lines that, put anywhere into `message`, tempt a structure reader into a wrong turn:
// boundary lines of the message's own boundaries (exact, closing, with blanks or more after
// them), fields that name a part or open a multipart, continuations, empty lines, separators.
std::vector<std::string> TemptingLines(const std::string& message);

// One random edit of `message`: a tempting line inserted, a line dropped or doubled, a line
// end changed to LF, CR LF or a lone CR, or a zero byte put in.
std::string Mutated(const std::string& message, const std::vector<std::string>& tempting,
                    std::mt19937& random);

// `rounds` times over, each seed edited one to three times on top of each other (Mutated),
// and `check(message, label)` called with the result.
void ForEachEditedSeed(
    const std::vector<std::string>& seeds, int rounds, std::mt19937& random,
    const std::function<void(const std::string& message, const std::string& label)>& check);

}  // namespace tarnwick::testing
