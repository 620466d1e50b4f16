// What documents ask of the program around them.
//
// The shell's document template implements it for every document it makes
// (CDocument::SetHost); a document without one uses QuietDocViewHost().
#pragma once

#include <QString>

class CDocument;

class IDocViewHost {
public:
    virtual ~IDocViewHost() = default;

    // The path joins the front of the list of recently used files (four
    // entries; a path already in the list moves to the front).
    virtual void AddToRecentFileList(const QString& path) = 0;

    // The document's title or modified flag changed: window captions follow.
    virtual void DocumentChanged(CDocument& document) = 0;

    // The document closes: the windows of its views close now, without any
    // question, and the windows, the views and the document itself are
    // destroyed once control returns to the event loop. A document the host
    // does not hold only loses its windows.
    virtual void CloseDocument(CDocument& document) = 0;
};

// The host of documents that were given none: no recent files, no captions;
// closing only marks the document closed (nobody owns its windows).
IDocViewHost& QuietDocViewHost();
