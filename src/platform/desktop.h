// What the program needs from the desktop to open a device's page: the
// browser, found as the application associated with a file, and its launch.
#pragma once

#include <QString>
#include <memory>

namespace dz::desktop {

// The browser for the file at `path` (an HTML file): the desktop entry of
// the application the desktop opens that file with, when it declares HTML
// pages or the http URL scheme; else the application of the http URL scheme
// when it declares one of these.  An application reached only through the
// MIME hierarchy (a text editor for plain text) is no browser.  Returns the
// desktop entry's file; empty when there is no browser.
QString FindBrowser(const QString &path);

// A launched program, watched by a thread of its own until it ends (and
// reaped then); nobody waits for it.
class LaunchedProgram {
public:
    virtual ~LaunchedProgram() = default;
    // A descriptor that becomes readable once the program has ended.
    virtual int endedDescriptor() const = 0;
    virtual bool ended() const = 0;
    // Once ended: true when it ended with a status other than 0 or by a
    // signal (a program that could not be run at all ends that way).
    virtual bool failed() const = 0;
};

// Launches the application of the desktop entry `desktopFile` with `url` as
// its one URI, as the desktop launches it: its Exec line with field codes,
// wrappers and arguments, in a terminal when it asks for one.  Null when it
// could not be launched.
std::shared_ptr<LaunchedProgram> LaunchBrowser(const QString &desktopFile, const QString &url);

}  // namespace dz::desktop
