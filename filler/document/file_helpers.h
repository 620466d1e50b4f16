// File-system helpers shared across the program (the conversions between
// text and bytes live with the model's text helpers). Paths are the platform's; both "/" and "\\" separate the
// pieces of a path given to the path-piece functions, as names from packages
// made on Windows may carry either.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

class IDocumentHost;
class CZipMemFile;

// The program's private folders: one per open document under the system's
// temporary folder, named after the process that made it, so that the
// folders of processes that died can be told and removed.
// The template for QTemporaryDir: ".../tessilo-<process id>-XXXXXX".
QString PrivateFolderTemplate();
// Removes the private folders of processes that no longer run (at start).
int RemoveStalePrivateFolders();

// Path pieces.
QString GetFileExtension(const QString& path); // ".txt", with its dot; empty without one
QString GetFileNameWithExtension(const QString& path); // "b.txt"
QString GetFileBaseName(const QString& path); // "b"
QString GetFileFolder(const QString& path); // "/a/", ending with its separator
// A file's name taken from a stranger's text (an attachment's name) as a
// folder entry holds it: the name as it is when its UTF-8 has at most
// kMostFittingNameBytes, else its start cut as a message cuts a text
// (CutForMessage, "...") with its extension of up to
// kMostFittingExtensionCharacters kept, so that it still says what it is.
// The room left to 255 bytes takes the atomic writer's temporary name
// beside it and the " (n)" of NumberedPath.
inline constexpr qsizetype kMostFittingNameBytes = 200;
inline constexpr qsizetype kMostFittingExtensionCharacters = 16;
QString FileNameThatFits(const QString& name);
// The path a file takes beside another of its name: " (n)" before the
// extension, in the same folder ("/a/b (2).txt" for n = 2).
QString NumberedPath(const QString& path, int n);

// True when a file or folder matches; "*" and "?" in the last piece match as
// wildcards.
bool FileExists(const QString& path);
// True when the path exists; with changeDirectory, the result of making it
// the process's current folder.
bool FolderExists(const QString& path, bool changeDirectory = false);
// Deletes one file; with clearReadOnly, first makes it writable (a failure
// then gives false without deleting).
bool DeleteLocalFile(const QString& path, bool clearReadOnly);
// Deletes the folder with everything in it; symbolic links are removed, never
// followed.
bool DeleteFolderTree(const QString& folder);
// Creates the folder and its missing parents; 0 or the system error code.
int CreateFolderPath(const QString& folder);
// Copies source to target (replacing it atomically through platform/io's
// writer), creating the target's
// folders; 0 or the system error code. Nothing is done when both name the
// same file.
int CopyFileWithFolders(const QString& source, const QString& target);

// The whole file in a new memory file positioned at its end; null when the
// file cannot be read, is empty, or is larger than maxBytes.
std::unique_ptr<CZipMemFile> LoadFileToMemFile(const QString& path, qint64 maxBytes = qint64(1) << 30);
// The whole memory file written to path (its folder created first),
// atomically: a failed write leaves the old file whole. Nothing for an empty
// memory file.
void WriteMemFileToDisk(CZipMemFile* file, const QString& path);
// The same with a result; when the file cannot be written the host shows
// "The dokument ... could not be saved" with the system's reason.
bool WriteFileToDisk(CZipMemFile* file, const QString& path, IDocumentHost* host);
// Writes bytes atomically (platform/io's atomic writer), creating the folder;
// the system's error text in *error on failure.
bool WriteBytesAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Opens the file at path for reading, only when it is a regular file (the
// one way of platform/io: a pipe, a device or a socket is refused at once,
// without waiting); -1 with the reason, in the person's language, otherwise.
// The descriptor belongs to the caller.
int OpenFileToRead(const QString& path, QString& reason, struct stat* status = nullptr);
// Reads a whole regular file, at most maxBytes; false when it cannot be
// read, is larger, or is not a regular file (a pipe, a device, a socket: the
// reason says so), without waiting for anything.
// The reason is in the person's language.
bool ReadWholeFile(const QString& path, QByteArray& bytes, qint64 maxBytes, QString* error = nullptr);

// A text file written as UTF-16 (little-endian, with or without byte-order
// mark), line by line: every line, carriage returns kept, followed by "\n".
// Empty when the file cannot be read.
QString ReadTextFile(const QString& path);
// Rewrites a UTF-16 text file as UTF-8 with a byte-order mark, atomically;
// "Failed to save as UTF-8 encoded file." through the host on failure, also
// when the file cannot be read (it is then left as it is).
bool RewriteFileAsUtf8(const QString& path, IDocumentHost* host);

// The text for an error number: the program's own, translated, for the
// errors a person meets with files (SystemErrorText), else the system's
// English one, or "Unknown error 0x%08x (%d).".
QString GetSystemErrorText(int code);
// Why pio::OpenRegularFile failed, from its reason and errno, translated.
QString OpenFailureText(const std::string& reason, int code);
