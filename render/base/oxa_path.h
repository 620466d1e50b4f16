// Paths of the rendering library. Paths are wide text in the shape the
// layout documents use: backslash and slash both separate folders, and a
// leading drive letter with a colon is recognised. Where a function joins
// parts it puts a slash between them.
//
// Names taken from layout documents are resolved with OxaSearchFile, which
// never leaves the document's folder or the configured folders.
#pragma once

#include "render/base/oxa_string.h"

#include <span>
#include <string>

// Longest part of a split path, in characters.
inline constexpr size_t kOxaMaxPathPart = 255;
// The converter program's file name in the library's bin folder.
inline constexpr char16_t kOxaConverterFileName[] = u"quarvel-convert";

// Backslash or slash.
bool OxaIsPathSeparator(char16_t c);
// The path as the file system takes it: UTF-8, every backslash a slash.
std::string OxaToNativePath(const OxaWString& path);
OxaWString OxaFromNativePath(const std::string& native);

// Splits a path into drive ("C:"), folder (with its trailing separator),
// name and extension (with its '.'); every output is optional and each part
// is cut at 255 characters.
void OxaSplitPath(
    const OxaWString& path, OxaWString* drive, OxaWString* folder, OxaWString* name, OxaWString* extension);
// Joins the parts: drive and ':', the folder with a separator added when it
// has none at its end, the name, the extension with a '.' added in front
// when it has none.
void OxaMakePath(const OxaWString& drive, const OxaWString& extension, const OxaWString& folder, const OxaWString& name,
    OxaWString& output);

// Drive and folder with the trailing separator; true when not empty.
bool OxaGetFileFolder(const OxaWString& path, OxaWString& folder);
// Name and extension; true when not empty.
bool OxaGetFileName(const OxaWString& path, OxaWString& name);
// Replaces the path by its name and extension; false for an empty path.
bool OxaStripFolder(OxaWString& path);
// The same drive, folder and name with another extension (the '.' is added
// when missing); true when the result is not empty.
bool OxaSetFileExtension(OxaWString& path, const OxaWString& extension);
// The given folder followed by the path's name and extension; false (and
// no change) for an empty folder.
bool OxaSetFileFolder(OxaWString& path, const OxaWString& folder);
// The same drive and folder with the converter program's file name.
bool OxaGetMagickExePath(OxaWString& path);

bool OxaPathHasFolder(const OxaWString& path);
// True when the path's folder part names an existing directory.
bool OxaFolderExists(const OxaWString& path);
// True when the path names something that exists and is not a directory.
bool OxaFileExists(const OxaWString& path);
// True for a non-empty path that starts neither with two separators (a
// network share) nor with a drive letter and colon.
bool OxaIsRelativePath(const OxaWString& path);
// True for a name that stays inside whatever folder it is joined to: not
// empty, not rooted, no drive, no "." or ".." component.
bool OxaIsContainedName(const OxaWString& path);

// Resolves a file name taken from a layout document. Only these places are
// tried, in this order, for the document's folder (the folder of `base`,
// a document path or a folder ending in a separator) and then each of the
// configured `folders`:
//   1. the name and extension alone in that folder;
//   2. the relative path joined to that folder, when it is contained.
// The path as it stands, absolute paths, network shares, ".." components,
// the current directory and the program search path are never used. The
// first candidate that names an existing file replaces `path` (true);
// otherwise `path` stays and the result is false.
bool OxaSearchFile(OxaWString& path, const OxaWString& base, std::span<const OxaWString> folders = {});

// Creates a new, empty, private temporary file and stores its name in
// `path`. The name starts with `stem` ("tmp" when empty); the folder is
// that of `path` when it has one, else the application's temporary folder,
// else the system's. False (path unchanged) when no file could be made.
bool OxaGetTempFileName(OxaWString& path, const OxaWString& stem);
