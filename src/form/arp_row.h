// One row of the ARP table: an address, its hardware address and what the
// read made of it.
#pragma once

#include "listen/device_picture.h"

#include <QString>

namespace dz {

struct ArpRow {
    QString IP;
    QString MAC;
    QString Device;
    qint16 IsKnownDevice = 0;
    DevicePicture IconIndex = DevicePicture::None;
    QString ComOption;
    // The maker's name from the IEEE registries, when a search wants them.
    QString Vendor;
};

constexpr int kArpTableRows = 257;

}  // namespace dz
