#pragma once
// Test hooks of the file services, set by a test while no other thread saves.
#include <string>
#include <vector>

namespace vx::platform {

// Makes SafeFileWriter use named temporary files as on a file system without unnamed ones.
void UseNamedTemporaryFilesForTesting(bool on);
// Records, in order, "fsync file PATH", "fsync dir PATH" and "unlink PATH" for FlushToDisk and
// DeleteFileByName (nullptr stops the recording).
void RecordFileEventsForTesting(std::vector<std::string>* events);
// Called by a save once the new file is complete under its temporary name, just before it is
// renamed to the target's (nullptr for none).
void BeforeRenameForTesting(void (*hook)());

}  // namespace vx::platform
