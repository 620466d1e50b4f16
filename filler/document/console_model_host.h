// The form model's host for programs without windows, such as the package
// tool: while an object of this class lives, the model sees a display of
// 96 dpi and no active document, and its messages go to standard error, one
// line each behind the prefix.
#pragma once

#include <QString>

#include <memory>

class IModelHost;

class CConsoleModelHost {
public:
    explicit CConsoleModelHost(const QString& prefix);
    ~CConsoleModelHost();
    CConsoleModelHost(const CConsoleModelHost&) = delete;
    CConsoleModelHost& operator=(const CConsoleModelHost&) = delete;

private:
    class CHost;
    std::unique_ptr<CHost> m_host;
    IModelHost* m_previous = nullptr;
};
