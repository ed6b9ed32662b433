// IPv4 address text routines: picking addresses out of a report line,
// validating one with the user told why, and the quick four-part shape test.
#pragma once

#include <QString>

namespace dz {

// Every run of seven or more digits and dots that, after losing one trailing
// dot, holds exactly three dots, in line order, joined by ", "; else empty.
// A line with a run of more than 32767 such characters, more than the 16-bit
// run counter holds, yields empty.
QString FindIP(const QString &ip);

// True for a well-formed dotted IPv4 address; most rejections show a message.
bool ValidateIP(QString IPAddress);

// True when the text splits at "." into exactly four parts.
bool ValidIP(const QString &IPstring);

}  // namespace dz
