/*
 * Runs the PST checker over the given files in order and logs each finding with the file's path in
 * front.
 */
#include "output/VerifyOutput.h"

#include "store/pst/PstChecker.h"

namespace tarnwick {

std::uint64_t VerifyWrittenFiles(ConverterState& state, HostPort& host,
                                 const std::vector<std::filesystem::path>& files) {
    std::uint64_t withProblems = 0;
    for (const std::filesystem::path& file : files) {
        const std::vector<std::string> problems = store::pst::CheckPstFile(file);
        for (const std::string& problem : problems) {
            SendLogLine(state, host, file.string() + ": " + problem);
        }
        if (problems.empty()) {
            SendLogLine(state, host, file.string() + ": no problems found");
        } else {
            // Counts files, not findings: a file with three problems logs three lines but adds 1
            // here.
            ++withProblems;
        }
    }
    return withProblems;
}

}  // namespace tarnwick
