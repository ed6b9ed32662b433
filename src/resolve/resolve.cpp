#include "resolve/resolve.h"

namespace dz {

// The reverse lookup comes with the host-name support; until then no name is
// found for any address.
void ResolveHostName(Form &form)
{
    form.Text10->setText(QString());
}

}  // namespace dz
