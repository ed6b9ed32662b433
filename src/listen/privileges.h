// Giving up every privilege a process holds, for the frame listener once its
// packet sockets are open (an open packet socket keeps working without any).
#pragma once

#include <string>

namespace dz::listen {

// The user and group a process started by root (or set-user-ID root) goes on
// as: Debian's nobody and nogroup.
constexpr unsigned kUnprivilegedId = 65534;

// Gives up, in this order: the capability bounding set (when the process may
// change it), the ambient capabilities, root's user and group ids and the
// supplementary groups (for a process started by root or set-user-ID /
// set-group-ID: every id becomes the real caller's, root's become nobody's),
// the permitted, effective and inheritable capabilities; then forbids new
// privileges (no_new_privs) and core dumps and tracing by the user
// (dumpable 0).  Checks the result; false with `error` when anything is
// left.
bool dropPrivileges(std::string &error);

}  // namespace dz::listen
