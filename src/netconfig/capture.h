// Capturing a command's report in a file, and the waits that keep the window
// responsive.
#pragma once

#include "toolkit/form.h"

#include <QString>
#include <stdexcept>

namespace dz {

// A run-time failure with a code, as the routines report them ("GetIP error").
struct RuntimeError : std::runtime_error {
    RuntimeError(int code, const QString &description)
        : std::runtime_error(description.toStdString()), code(code), description(description)
    {
    }
    int code;
    QString description;
};
constexpr int kErrFileNotFound = 53;
constexpr int kErrPermissionDenied = 70;
constexpr int kErrPathAccess = 75;

// True when the file at `path` can be opened for reading.
bool FileExists(const QString &path);
// Deletes the file at `path`; throws RuntimeError (70) when it cannot.
void DeleteFile(const QString &path);

// Waits `seconds` seconds while events run; 0 or less returns at once.
void Wait(int seconds);
// Waits one tick of Timer1 set to `dlytime` ms; 0 or less returns at once.
void Dly(Form &form, int dlytime);

enum class Report { IpConfig, Arp };

// A file of the form's private folder (form.capture.tempDir, else the
// process's own folder of mode 0700, removed at exit); empty when there is
// no such folder.
QString privateFilePath(const Form &form, const QString &name);
// The capture file of a form: "gate2.txt" in its private folder.
QString capturePath(const Form &form);

// The capture sequence up to the read: deletes a leftover capture file, has
// the report written to it (the reporter started without a shell, its output
// going to the file; or the stored report copied), and waits until the
// reporter has exited, at most form.capture.boundMs.  A reporter that is
// missing, fails or outlives the bound leaves no file (or the stored copy's
// absence), which the reader reports as a missing capture.
void captureReport(Form &form, Report report);

}  // namespace dz
