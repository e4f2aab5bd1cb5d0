/*
 * Builds one table that pairs type names with file masks, and looks types up in it by name. The
 * table is made and sorted on the first request and then kept for the life of the program. The
 * lookup goes through the same accessor, so the pointer it hands out refers to an element of that
 * shared table, which callers read but don't own.
 */
#include <qvx/filesearch/FileTypes.h>

#include <algorithm>

namespace qvx {

namespace {

// The same mask may stand under several types: "*.h" belongs to "c", "cpp" and "objc", and
// "markdown" and "md" hold equal lists, so a file name alone doesn't determine one type.
std::vector<TQVXKTFileType> MakeTable() {
  std::vector<TQVXKTFileType> T = {
      {"asm", {"*.asm", "*.s"}},
      {"awk", {"*.awk"}},
      {"c", {"*.c", "*.h", "*.c.in", "*.h.in"}},
      {"cmake", {"*.cmake", "CMakeLists.txt"}},
      {"config", {"*.cfg", "*.conf", "*.config", "*.ini"}},
      {"cpp",
       {"*.cc", "*.cpp", "*.cxx", "*.c++", "*.h", "*.hh", "*.hpp", "*.hxx", "*.h++", "*.inl", "*.cc.in", "*.cpp.in",
        "*.h.in", "*.hpp.in"}},
      {"cs", {"*.cs"}},
      {"css", {"*.css", "*.scss"}},
      {"csv", {"*.csv"}},
      {"d", {"*.d"}},
      {"dart", {"*.dart"}},
      {"diff", {"*.diff", "*.patch"}},
      {"docker", {"*Dockerfile*"}},
      {"elixir", {"*.ex", "*.eex", "*.exs", "*.heex", "*.leex"}},
      {"erlang", {"*.erl", "*.hrl"}},
      {"fortran", {"*.f", "*.f77", "*.f90", "*.f95", "*.f03", "*.for", "*.ftn", "*.fpp"}},
      {"go", {"*.go"}},
      {"haskell", {"*.hs", "*.lhs", "*.hsc"}},
      {"html", {"*.htm", "*.html", "*.ejs"}},
      {"java", {"*.java", "*.jsp", "*.jspx", "*.properties"}},
      {"js", {"*.js", "*.jsx", "*.mjs", "*.cjs", "*.vue"}},
      {"json", {"*.json", "composer.lock"}},
      {"kotlin", {"*.kt", "*.kts"}},
      {"lua", {"*.lua"}},
      {"make", {"*.mk", "*.mak", "GNUmakefile", "Makefile", "Kbuild"}},
      {"markdown", {"*.markdown", "*.md", "*.mdown", "*.mdwn", "*.mkd", "*.mkdn", "*.mdx"}},
      {"md", {"*.markdown", "*.md", "*.mdown", "*.mdwn", "*.mkd", "*.mkdn", "*.mdx"}},
      {"objc", {"*.h", "*.m"}},
      {"ocaml", {"*.ml", "*.mli", "*.mll", "*.mly"}},
      {"perl", {"*.perl", "*.pl", "*.plh", "*.plx", "*.pm", "*.t"}},
      {"php", {"*.php", "*.php3", "*.php4", "*.php5", "*.php7", "*.php8", "*.phtml"}},
      {"protobuf", {"*.proto"}},
      {"py", {"*.py", "*.pyi"}},
      {"qmake", {"*.pro", "*.pri", "*.prf"}},
      {"r", {"*.R", "*.Rmd", "*.Rnw"}},
      {"rst", {"*.rst"}},
      {"ruby", {"*.rb", "*.gemspec", "*.rake", "Gemfile", "Rakefile", ".irbrc", "config.ru"}},
      {"rust", {"*.rs"}},
      {"scala", {"*.scala", "*.sbt"}},
      {"sh",
       {"*.bash", "*.sh", "*.csh", "*.ksh", "*.tcsh", "*.zsh", ".bashrc", ".bash_profile", ".bash_login",
        ".bash_logout", ".profile", ".cshrc", ".kshrc", ".zshrc", ".zprofile", ".zshenv", ".zlogin", ".zlogout"}},
      {"sql", {"*.sql", "*.psql"}},
      {"swift", {"*.swift"}},
      {"tex", {"*.tex", "*.ltx", "*.cls", "*.sty", "*.bib", "*.dtx", "*.ins"}},
      {"toml", {"*.toml", "Cargo.lock"}},
      {"ts", {"*.ts", "*.tsx", "*.cts", "*.mts"}},
      {"txt", {"*.txt"}},
      {"vim", {"*.vim", ".vimrc", ".gvimrc", "vimrc", "gvimrc"}},
      {"xml", {"*.xml", "*.xml.dist", "*.dtd", "*.xsl", "*.xslt", "*.xsd", "*.xjb", "*.rng", "*.sch", "*.xhtml"}},
      {"yaml", {"*.yaml", "*.yml"}},
      {"zig", {"*.zig"}},
  };
  // Keeps the order by name that the header promises, wherever a new row is put above. The
  // comparison is bytewise, so an upper-case name would sort before the lower-case ones.
  std::sort(T.begin(), T.end(), [](const TQVXKTFileType& A, const TQVXKTFileType& B) { return A.Name < B.Name; });
  return T;
}

}  // namespace

const std::vector<TQVXKTFileType>& QVXKTFileTypes() {
  // A local static is initialised once, even when several threads make the first call together,
  // and it is ready for callers that run during static initialisation.
  static const std::vector<TQVXKTFileType> Table = MakeTable();
  return Table;
}

// A linear scan with an exact comparison: "py" finds its row, while "PY" and an empty name give
// nullptr.
const TQVXKTFileType* QVXKTFindFileType(std::string_view Name) {
  for (const TQVXKTFileType& T : QVXKTFileTypes())
    if (T.Name == Name) return &T;
  return nullptr;
}

}  // namespace qvx
