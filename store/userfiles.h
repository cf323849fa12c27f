#pragma once

#include <QString>

#include <cstddef>
#include <cstdio>

// The store's calls for files beyond a recording folder: the program's own
// folders made, a file the user chose updated in place, and an open file's
// bytes and length. Every change passes the platform's write calls, as the
// rest of the store's do.
namespace store {

// Makes folder and every missing folder above it, one by one. False when one
// could not be made: `error` says "<folder>: <reason>", `failedAt` names
// that folder, and errno is the system's reason.
bool makeFolders(const QString &folder, QString *error = nullptr, QString *failedAt = nullptr);

// A file the user chose (a link there followed), opened at its start for
// reading and updating in place ("r+b"), or for reading only ("rb") where
// it may not be written: it can still be shown. Never a pipe, a device or a
// folder. The stream is unbuffered, so that a read after writeAt sees what
// was written. *writable says which it got; nullptr on failure, `error`
// saying "<file>: <reason>".
std::FILE *openForUpdate(const QString &path, bool *writable = nullptr, QString *error = nullptr);

// Whether the file at path may be opened for writing now (its mode, a
// file system mounted read-only); it is opened and closed, not changed.
bool opensForWriting(const QString &path);

// Writes every byte at offset of the file open as fd (its position moves to
// the end of them). A stream from openForUpdate writes through here.
bool writeAt(int fd, long long offset, const char *data, std::size_t size, QString *error = nullptr,
             const QString &shownPath = QString());
bool writeAt(std::FILE *stream, long long offset, const char *data, std::size_t size, QString *error = nullptr,
             const QString &shownPath = QString());

// Makes the file open as fd `size` bytes long: cut, or grown with zeros
// that take no room until written (a sparse file).
bool resizeOpen(int fd, long long size, const QString &shownPath, QString *error = nullptr);

} // namespace store
