// What a search that need not walk examines, worked out from the files a
// prefilter named (ContentPrefilter.h, KnownFiles): for each directory the
// search would walk, the named files its walk would examine, once for each
// mask that selects them, in the walk's order (WalkReach.h). The search
// (FileGrep.cpp) then examines them step by step as the walk examines the
// entries it lists, and the content tests can run ahead of it on other
// threads (KnownFilesRun.h) since the whole sequence is known beforehand.
//
// Working it out costs a few comparisons per named file and walked
// directory, and the sort of what remains; nothing is looked at, and
// nothing per file of the tree is done.
//
// One file of the unit QVXSearchFileGrep, not installed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <qvx/filesearch/ContentPrefilter.h>

namespace qvx {

struct TQVXKTWalkSettings;

// One named file as one walk reaches it: a file two walks reach (two Dirs
// entries, one below the other) is one slot of each, as the walks examine
// it once each.
struct TQVXKTKnownSlot {
  std::string Dir;   // the file's directory as the walk forms it, with its trailing "/"
  std::string Name;  // the file's name in it
  const TQVXKTKnownFile* File = nullptr;
};

// One examination: a slot under one mask.
struct TQVXKTKnownStep {
  size_t Slot = 0;
  size_t Mask = 0;
};

struct TQVXKTKnownPlan {
  // Numbered in the order of their first step, so that the slots can be
  // worked through in order ahead of the steps.
  std::vector<TQVXKTKnownSlot> Slots;
  std::vector<TQVXKTKnownStep> Steps;  // walk by walk, each in the walk's order
  // For each walked directory, its steps: [First, Last) of Steps.
  struct TWalk {
    size_t First = 0, Last = 0;
  };
  std::vector<TWalk> Walks;
};

// Known's files (which must outlive the plan) as the walks of Dirs (the
// search's directories to walk, in order) under Settings examine them.
TQVXKTKnownPlan QVXKTPlanKnownFiles(const std::vector<std::string>& Dirs, const TQVXKTKnownFiles& Known,
                                    const TQVXKTWalkSettings& Settings);

}  // namespace qvx
