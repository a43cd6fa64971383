#pragma once
// The readable text of an HTML body for a terminal, when a message has no plain text part:
// tags are left out (the contents of <script> and <style> with them), the elements that end a
// line (<br>, </p>, </div>, </tr>, </li>, headings) end one, and the common character
// references are read. Not a renderer: enough to see what a message says.

#include <string>
#include <string_view>

namespace tarnwick::cli {

std::string TextOfHtml(std::string_view html);

}  // namespace tarnwick::cli
