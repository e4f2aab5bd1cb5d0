/*
 * Makes a Markdown table of the options and puts it between two marks of a README text.
 * OptionTableMarkdown goes through the whole option table once per section, with Spelling and Cell
 * forming the cells, and WithOptionTable splices a finished table in while keeping both marks.
 */
#include "OptionMarkdown.h"

#include <vector>

#include "Options.h"

namespace qvxgrep {

namespace {

// Text for a table cell: a '|' would end the cell.
std::string Cell(const std::string& Text) {
  std::string Out;
  for (char C : Text) {
    if (C == '|') Out += '\\';
    Out += C;
  }
  return Out;
}

// "`-e`, `--expression EXPR`"
std::string Spelling(const OptionDef& Def) {
  std::string S;
  if (Def.Short != 0) S += std::string("`-") + Def.Short + "`, ";
  std::string Long = "--" + Def.Long;
  if (Def.ImplicitValue != nullptr) {
    Long += std::string("[=") + Def.ValueName + "]";
  } else if (Def.ValueName != nullptr) {
    Long += std::string(" ") + Def.ValueName;
  }
  return S + "`" + Cell(Long) + "`";
}

}  // namespace

std::string OptionTableMarkdown() {
  const std::vector<OptionDef>& Table = OptionTable();
  std::string Out = "| option | meaning |\n|---|---|\n";
  for (const HelpSection Section : HelpSections) {
    std::string Heading = HelpSectionHeading(Section) != nullptr ? HelpSectionHeading(Section) : "General:";
    Heading.pop_back();  // the colon
    Out += "| **" + Heading + "** | |\n";
    for (size_t I = 0; I < Table.size(); ++I) {
      if (Table[I].Section != Section) continue;
      std::string Names = Spelling(Table[I]);
      while (I + 1 < Table.size() && Table[I + 1].Help == Table[I].Help) Names += ", " + Spelling(Table[++I]);
      Out += "| " + Names + " | " + Cell(OptionHelp(Table[I])) + " |\n";
    }
  }
  return Out;
}

std::optional<std::string> WithOptionTable(const std::string& Readme, const std::string& Table) {
  const std::string Begin = OptionTableBegin, End = OptionTableEnd;
  const size_t B = Readme.find(Begin);
  if (B == std::string::npos || Readme.find(Begin, B + 1) != std::string::npos) return std::nullopt;
  // Searching from B makes an end mark that stands before the begin mark count as missing, so
  // nothing is cut out backwards.
  const size_t E = Readme.find(End, B);
  if (E == std::string::npos || Readme.find(End, E + 1) != std::string::npos) return std::nullopt;
  return Readme.substr(0, B + Begin.size()) + "\n" + Table + Readme.substr(E);
}

}  // namespace qvxgrep
