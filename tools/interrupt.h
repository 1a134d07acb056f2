// Ctrl-C for long jobs: the first SIGINT asks the job to stop after the
// frames in flight; a second one ends the process at once.
#pragma once

namespace fwtool {

void installInterruptHandler();
bool interruptRequested();

}  // namespace fwtool
