#pragma once
// Interrupts of the command-line program (SIGINT, SIGTERM, SIGHUP). Saves in progress may have
// named temporary files on disk, one for each thread that saves (a run works on several jobs at
// once); the handler removes them, deletes nothing else and ends the process with 128 + the
// signal's number, as shells report a process ended by a signal.
//
// Each saving thread notes its file in a slot of its own, before it makes the file, and says when
// it is made. The handler first marks the process as interrupted, so that no thread makes a noted
// file from then on; a file that another thread is just making it waits for, and then removes.
#include <signal.h>

namespace vx::platform {

// Installs the handler for SIGINT, SIGTERM and SIGHUP and ignores SIGXFSZ (vellamorix-cli calls
// it first thing).
void InstallInterruptCleanup();

// A named temporary file of the calling thread, for the handler. BeginPendingFile notes the path
// of a file about to be made (or named); false, and nothing noted, when an interrupt has come:
// the file must then not be made. PendingFileMade follows once the file is there, EndPendingFile
// once it has been renamed or removed, or was not made after all. A thread notes one at a time;
// a path too long for a slot, or a thread beyond the slots, goes unnoted.
bool BeginPendingFile(const char* path);
void PendingFileMade();
void EndPendingFile();

}  // namespace vx::platform
