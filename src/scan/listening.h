// Listening for devices with a wrong address during a search.  The frame
// listener runs from before the sweep to the end of the ARP stage (longer,
// with a countdown, when form.env.mode.listenSeconds asks for it), and what it
// heard becomes rows after the rows of the read.
#pragma once

#include "form/form.h"
#include "scan/networks.h"

namespace dz {

// The countdown's text, given the seconds left.
QString ListeningText(int secondsLeft);

// Starts the frame listener on the adapters of the plan's networks, for a
// live search with known adapters only (stored reports and stand-ins listen
// to nothing), and waits until it listens.  When it cannot listen, one line
// in the activity panel says why (without the right to read network frames:
// the one command that gives it); the search goes on as before.
void StartListening(Form &form, const NetworkPlan &plan);

// After the ARP stage and the probe: counts form.env.mode.listenSeconds down in
// a status window (its "End" button, the exit icon or a signal end it early)
// and ends the listener.  Then, from what it heard:
// - a maker device on a searched network that the read did not list is
//   added to the ARP table as an ordinary row and probed as usual;
// - a maker device outside every searched network gets a row "Other subnet"
//   or "Link-local", and one on an address that another hardware address
//   claims a row "Address conflict", with no connection attempt; each such
//   row is noted in form.env.report.heardRows with what a double click shows;
// - in the advanced view every heard address that the read did not list
//   joins the address list, marked "(heard)".
// Returns the reasons to add: for each "Other subnet" and "Link-local" row
// the steps that reach the device ("foreign-address").
QVector<Diagnosis> FinishListening(Form &form, const NetworkPlan &plan);

}  // namespace dz
