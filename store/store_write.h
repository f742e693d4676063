#pragma once
// What became of a write to the store, in the terms a user can act on: another program holds the
// file, the disk is full, the file or its folder cannot be written.
namespace morvalin {

enum class StoreWrite {
  kSaved,     // on disk (or nothing needed saving)
  kNotOpen,   // there is no open store to save into
  kBusy,      // another program (or connection) held the file longer than a write waits
  kFull,      // the disk (or the user's quota) is full
  kReadOnly,  // the file, or the folder its journal goes into, cannot be written
  kFailed,    // any other error
};

// The outcome an SQLite result code (primary or extended) stands for; kSaved for SQLITE_OK and
// SQLITE_DONE.
StoreWrite WriteOutcomeOf(int sqlite_code);

}  // namespace morvalin
