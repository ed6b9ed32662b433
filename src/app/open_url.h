// Opening a device's page in the browser: the double click on a row of the
// device list, and OpenURL, which finds the browser as the application the
// desktop associates with an HTML file.
#pragma once

#include "form/form.h"

namespace dz {

// The double click on ListView1: checks the selected row's address with
// ValidIP and opens "http://" + address + ":" + port.  Without a selected
// row nothing happens.  A row of a device heard with a wrong address (no
// connection was tried) shows the steps that reach it in a message box
// instead (form.env.report.heardRows).
void ListView1_DblClick(Form &form);

// Writes the marker file "temphtm.HTM" into the form's private folder, asks
// the desktop for the browser that opens it (an application that declares
// HTML pages or the http URL scheme) and launches that application as the
// desktop does, with `address` as its one URI, not waiting for it.  The
// marker is gone afterwards on every path.  The show state has no meaning
// here.
void OpenURL(Form &form, const QString &address, qint16 showState);

}  // namespace dz
