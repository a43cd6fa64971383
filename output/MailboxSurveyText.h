#pragma once
// A MailboxSurvey as people read it: the lines `tarnwick report` prints and the window logs
// after a scan, so both say the same thing in the same words.

#include <cstdint>
#include <string>
#include <vector>

#include "output/MailboxSurvey.h"

namespace tarnwick {

// "12.3 MB (12345678 bytes)": decimal units as file managers show them, and the exact count;
// below 1000 only "N bytes".
std::string SurveySizeText(std::uint64_t bytes);

// The lines below a mailbox's path, each indented by two spaces, without line ends:
// messages, dates, without Date, total size, attachments, largest message, estimated PST size.
std::vector<std::string> MailboxSurveyLines(const MailboxSurvey& survey);

}  // namespace tarnwick
