// Capturing a command's report in a file, and the waits that keep the window
// responsive.
#pragma once

#include "form/form.h"

#include <QString>

namespace dz {

// True when the file at `path` is a regular file that can be opened for
// reading.  Anything else (missing, FIFO, device, folder) reads as missing.
bool FileExists(const QString &path);
// The bytes of the regular file at `path`, opened without blocking; throws
// RuntimeError (75) when it is not a readable regular file or is larger than
// `maxBytes` (when that is 0 or more), (57) when the read fails.
QByteArray ReadRegularFile(const QString &path, qint64 maxBytes = -1);

// The largest stored report that is read; real reports are well under 1 MB.
constexpr qint64 kStoredReportMaxBytes = qint64(64) << 20;
// Why the stored report at `path` cannot be read ("no such file", "not a
// regular file", the system's reason, or larger than kStoredReportMaxBytes),
// found without reading it; empty when it can be read.
QString StoredReportProblem(const QString &path);
// Deletes the file at `path`; throws RuntimeError (70) when it cannot.
void DeleteFile(const QString &path);

// Waits `seconds` seconds while events run; 0 or less returns at once.
void Wait(int seconds);
// Waits one tick of Timer1 set to `dlytime` ms; 0 or less returns at once.
void Dly(Form &form, int dlytime);

enum class Report { IpConfig, Arp };

// A file of the form's private folder (form.env.capture.tempDir, else the
// process's own folder of mode 0700, removed at exit); empty when there is
// no such folder.
QString privateFilePath(const Form &form, const QString &name);
// The capture file of a form: "gate2.txt" in its private folder.
QString capturePath(const Form &form);

// The capture sequence up to the read: deletes a leftover capture file, has
// the report written to it (the reporter started without a shell, its output
// going to the file; or the stored report copied), and waits until the
// reporter has exited, at most form.env.capture.boundMs.  A reporter that cannot
// start leaves no file, which the reader reports as a missing capture; one
// that fails or outlives the bound (it is then killed, and the activity panel
// says so) leaves what it wrote, which the reader reads as far as it goes.  A stored report that is missing,
// not a regular file or larger than kStoredReportMaxBytes leaves no file.  Throws RuntimeError when no private
// folder can be made.
void captureReport(Form &form, Report report);

}  // namespace dz
