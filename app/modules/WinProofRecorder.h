#pragma once
// Proves the player's level wins to the backend: the autoplay driver (in its watching mode
// when nobody else drives the game) records every play's input; when a play starts the
// backend is asked to issue it, and when it is won its timeline goes to the backend, through
// the durable outbox, as the proof the level's coins are paid for (MyPlayfabAPI).

class AutoplayDriver;

namespace App {

// Chains onto the driver's play callbacks and makes it record (an in-memory timeline when it
// has none). Each driver once.
void AttachWinProofs(AutoplayDriver& driver);

}  // namespace App
