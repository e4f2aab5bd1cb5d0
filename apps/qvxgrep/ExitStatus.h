// qvxgrep's exit statuses, as grep's, and 130 for an interrupt as a shell
// reports a program that SIGINT ended.
#pragma once

namespace qvxgrep {

constexpr int ExitFound = 0;
constexpr int ExitNotFound = 1;
constexpr int ExitError = 2;
constexpr int ExitInterrupted = 130;

}  // namespace qvxgrep
