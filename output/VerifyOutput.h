#pragma once
// The check after writing: every PST a save wrote is read back by the structural checker, so
// a user who must trust the output sees "no problems found" or each problem in the log.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/ConverterState.h"
#include "core/HostPort.h"

namespace tarnwick {

// Logs "<path>: no problems found" or one line per problem for each file; returns how many
// files had problems.
std::uint64_t VerifyWrittenFiles(ConverterState& state, HostPort& host,
                                 const std::vector<std::filesystem::path>& files);

}  // namespace tarnwick
