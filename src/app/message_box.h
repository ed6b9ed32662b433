// The message box of the window.
#pragma once
#include "toolkit/message.h"

namespace dz {

// The message box: a modal QMessageBox over the active window with the
// message's text, title, buttons and icon; returns the button pressed (No
// when a Yes/No prompt is closed otherwise).  runGui installs it with
// setMessageHandler.
MsgResult showMessageBox(const Message &message);

}  // namespace dz
