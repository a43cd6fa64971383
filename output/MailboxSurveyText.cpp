/*
 * Turns the figures of a MailboxSurvey into indented text lines with a fixed label column. Every
 * byte figure goes through SurveySizeText, so sizes read alike on all lines.
 */
#include "output/MailboxSurveyText.h"

#include <cstdio>

#include "output/MessageSelection.h"

namespace tarnwick {

// Divides by 1000 until the value is below 1000: 1234567 becomes 1234.567, then 1.234567 after two
// steps, which gives "1.2 MB (1234567 bytes)".
std::string SurveySizeText(std::uint64_t bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // The bound of 4 keeps `unit` inside the table; larger values stay in TB.
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    if (unit == 0) {
        return std::to_string(bytes) + " bytes";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s (%llu bytes)", value, units[unit],
                  static_cast<unsigned long long>(bytes));
    return text;
}

std::vector<std::string> MailboxSurveyLines(const MailboxSurvey& survey) {
    std::string messages = "  messages:           " + std::to_string(survey.messages);
    if (survey.unreadable > 0) {
        messages += " (" + std::to_string(survey.unreadable) + " could not be read)";
    }
    // SurveyMailbox sets both dates from the same message, so `latest` holds a value whenever
    // `earliest` does.
    const std::string dates =
        survey.earliest ? IsoMomentText(*survey.earliest) + " to " + IsoMomentText(*survey.latest)
                        : std::string("none");
    const std::string largest = survey.largestMessage == 0
                                    ? std::string("none")
                                    : "number " + std::to_string(survey.largestMessage) + ", " +
                                          SurveySizeText(survey.largestBytes);
    return {
        messages,
        "  dates:              " + dates,
        "  without Date:       " + std::to_string(survey.withoutDate),
        "  total size:         " + SurveySizeText(survey.totalBytes),
        "  attachments:        " + std::to_string(survey.attachments) + ", " +
            SurveySizeText(survey.attachmentBytes),
        "  largest message:    " + largest,
        "  estimated PST size: about " + SurveySizeText(survey.estimatedPstBytes),
    };
}

}  // namespace tarnwick
