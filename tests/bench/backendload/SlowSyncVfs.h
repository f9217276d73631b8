#pragma once
// A stand-in for a slower disk, for the load benchmark only: made the default SQLite VFS of
// the process, it passes everything to the real one and, after each real sync, waits as long
// as a disk whose flush takes that long would make the caller wait. What a commit costs on
// disks other than this machine's can so be measured here, for the floor and the server alike.

#include <chrono>

namespace BenchPlayers {

// Registers the stand-in as the process's default VFS. Call once, before any file is opened.
void InstallSlowSync(std::chrono::microseconds extraPerSync);

}  // namespace BenchPlayers
