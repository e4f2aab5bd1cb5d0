// The ignore rules in force in one directory of a walk, as git decides what
// a walk passes over: the ".gitignore" of every level from the top of the
// git repository down, the repository's ".git/info/exclude" (lowest
// precedence), the ".ignore" of every level (above the ".gitignore" of the
// same level), and ".git" itself, which is always passed over.
//
// A scope is immutable and shared (std::shared_ptr<const TQVXKTIgnoreScope>):
// the scope of a directory points to its parent's, and any number of threads
// may enter and ask the same scope at once. It only answers yes or no for the
// names of its directory; it never makes a walk visit anything.
//
// - Rules apply below the directory holding them; a deeper file takes
//   precedence over a shallower one (the deepest file with a matching rule
//   decides), and within a file the last matching rule.
// - A repository is the nearest directory, the walk's start included, that
//   holds ".git" (a directory, or a file naming one elsewhere, as a worktree
//   does). A directory below it that holds ".git" is a repository of its own
//   and starts over with its own rules, as git does.
// - Outside a repository only ".ignore" files count (".gitignore" is git's,
//   and git reads none there): those of the start directory's ancestors and
//   of every directory below.
// - An ignore file that is a symbolic link is read through the link. One
//   that cannot be read is a problem (with its errno) and is skipped; so is
//   a line that holds no rule (IgnoreRules.h), the file's other rules still
//   applying.
//
// The directory a walk starts from is never passed over itself, even where
// a rule above it would ignore it: it was asked for.
//
// Entering a directory without ignore files costs one small node and no
// system call: the names of the directory's listing say which files to read
// (a ".git" among them costs a stat, to find the repository's exclude file).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qvx/filesearch/IgnoreRules.h>

namespace qvx {

class TQVXKTIgnoreScope {
public:
  // The scope of a directory a walk starts from (Dir, with or without a
  // trailing "/"): finds the repository holding it and reads the ignore
  // files from the repository's top (or, outside one, from "/") down to Dir.
  static std::shared_ptr<const TQVXKTIgnoreScope> ForRoot(const std::string& Dir,
                                                          std::vector<TQVXKTIgnoreProblem>& Problems);

  // The scope of subdirectory Name of this scope's directory, which the walk
  // is about to enter (Self: this scope's own pointer). Names is that
  // subdirectory's listing: only ".gitignore", ".ignore" and ".git" matter,
  // and only the files it names are read. The answer is always the child's
  // own scope (Dir() is the child's); without ignore files in the child it
  // holds no rules of its own and costs no system call.
  std::shared_ptr<const TQVXKTIgnoreScope> Enter(const std::shared_ptr<const TQVXKTIgnoreScope>& Self,
                                                 const std::string& Name, const std::vector<std::string>& Names,
                                                 std::vector<TQVXKTIgnoreProblem>& Problems) const;

  // Whether entry Name of this scope's directory is passed over (IsDir: it
  // is a directory, not a link to one). An entry named ".git" always is.
  bool Ignored(const std::string& Name, bool IsDir) const;

  // The directory, with its trailing "/".
  const std::string& Dir() const { return FDir; }
  // Whether this directory is the top of a repository.
  bool RepositoryTop() const { return FRepositoryTop; }

private:
  TQVXKTIgnoreScope() = default;
  // The scope of Dir below Parent (none: the top of a chain), reading the
  // files named; Probe: a file that is not there is no problem.
  struct TFiles {
    bool Gitignore = false, Ignore = false, Probe = false;
  };
  static std::shared_ptr<const TQVXKTIgnoreScope> Make(const std::shared_ptr<const TQVXKTIgnoreScope>& Parent,
                                                       std::string Dir, std::string Rel, bool RepositoryTop,
                                                       bool InRepository, TFiles Files,
                                                       std::vector<TQVXKTIgnoreProblem>& Problems);

  std::string FDir;
  std::string FRel;  // the directory below the top of its chain (the repository's, or "/"), with a trailing "/"
  bool FRepositoryTop = false;
  bool FInRepository = false;
  // The nearest scope above this one, in the same chain, that holds rules.
  std::shared_ptr<const TQVXKTIgnoreScope> FRulesParent;
  std::vector<TQVXKTIgnoreRules> FRules;  // this directory's, in rising precedence
};

}  // namespace qvx
