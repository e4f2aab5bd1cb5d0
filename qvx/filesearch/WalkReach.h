// What the directory walk (DirectoryWalk.h) does with a file it is told of
// by path, without listing anything: for a search that learns its files
// from elsewhere (a prefilter's KnownFiles, ContentPrefilter.h) and must
// still examine exactly what the walk would, in the order it would.
//
// Judged from the path alone, by the same unit routines the walk decides
// with (FileFilters.h): the exclusions and hidden names of every directory
// on the way and of the file's name, the depth and recursion, and the
// masks. Not the ignore rules (they need the ignore files), and not the
// filters of the file's look (QVXKTPassesFilters): those are the caller's.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct TQVXKTWalkSettings;

// The masks of S (by position) under which the walk of Dir examines the
// file Path, in the walk's order: none when Path is not below Dir as the
// walk forms paths (Dir with its trailing "/", then the names), or when the
// walk passes over it or a directory on its way, or does not go that deep.
// A file two masks select is examined once for each.
std::vector<size_t> QVXKTWalkExaminations(const std::string& Dir, std::string_view Path, const TQVXKTWalkSettings& S);

// Whether the walk of one directory examines the file at relative path A
// (names joined by "/") under mask MaskA before the file at B under MaskB:
// in each directory, the files each mask selects in the masks' order, each
// mask's in name order, then the subdirectories in name order, depth first.
bool QVXKTWalkOrderBefore(std::string_view A, size_t MaskA, std::string_view B, size_t MaskB);

}  // namespace qvx
