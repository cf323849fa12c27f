#pragma once

#include <QString>

#include <cstdint>

// Within the store: the one list of the renames not yet made durable by a
// sync of their folders, so that a rename never takes a name one of them
// freed before it is on the disk. Every rename of the store notes itself
// here. Names are compared as a card's file system compares them (FAT and
// exFAT fold ASCII and Latin-1 case): "RECORD.DAT" freed is "Record.dat"
// taken.
namespace store::renameorder {

// Notes a rename that was made.
void renamed(const QString &from, const QString &to);
// Where a rename to `to` would take a name an earlier rename freed: that
// rename's folders synced first. False when a sync failed (`error` says why).
bool beforeTaking(const QString &to, QString *error);
// A mark before a folder sync, and the renames up to it counted durable in
// folder once the sync returned.
std::uint64_t mark();
void folderSynced(const QString &folder, std::uint64_t mark);

// A path as a card's file system compares it.
QString folded(const QString &path);
// For tests: the renames listed, and the most before their folders are
// synced (0: the program's own).
std::size_t pending();
void setMostPending(std::size_t most);

} // namespace store::renameorder
