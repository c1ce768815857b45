#pragma once

#include <QString>

// Qt keeps per-user runtime files in XDG_RUNTIME_DIR. Where the session sets none (root over ssh, a
// container, a service), Qt prints "XDG_RUNTIME_DIR not set" on every start and falls back to a shared
// folder in /tmp. This makes a private one (mode 0700) for the run instead, and removes it at the end.
// Create it before the application object; it does nothing when the variable is set.
class RuntimeFolder
{
public:
    RuntimeFolder();
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;

private:
    QString m_path; // the folder made for this run; empty when the environment had one
};
