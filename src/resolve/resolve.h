// Host names for the address list.
#pragma once

#include "toolkit/form.h"

namespace dz {

// Looks up the host name of the address in Text9 and puts it (or nothing)
// into Text10.
void ResolveHostName(Form &form);

}  // namespace dz
