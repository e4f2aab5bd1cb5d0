// qvxgrep's options as the README shows them: a Markdown table made from
// the option table (Options.h), so that the README cannot drift from what
// --help says. A test compares the README's table with this one and, asked
// to, writes it in.
#pragma once

#include <optional>
#include <string>

namespace qvxgrep {

// The marks the README's table stands between.
inline constexpr const char* OptionTableBegin = "<!-- option table: begin -->";
inline constexpr const char* OptionTableEnd = "<!-- option table: end -->";

// The table: a row of its heading before each section's options, then one
// row per option (options that share a text, one row together), the
// spelling in code and the help text with its alias and negation.
std::string OptionTableMarkdown();

// Readme with the text between the two marks replaced by Table; nullopt
// when the marks are not there, once each and in order.
std::optional<std::string> WithOptionTable(const std::string& Readme, const std::string& Table);

}  // namespace qvxgrep
