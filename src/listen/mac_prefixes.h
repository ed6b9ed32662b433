// The maker's vendor prefixes: the first three bytes of a device's hardware
// address as `arp -a` writes them.  Plain C++, so that the frame listener,
// which links no Qt, recognises the same devices as the ARP table.
#pragma once

#include "listen/device_picture.h"

#include <array>

namespace dz {

struct MacPrefix {
    const char *prefix;  // "ac-cf-23-": three lower-case groups, each with its "-"
    DevicePicture iconIndex;
    const char *device;
    const char *comOption;
};

// Tested in this order.
inline constexpr std::array<MacPrefix, 6> MacPrefixTable = {{
    {"ac-cf-23-", DevicePicture::NetworkSetup, "Vantix Network Setup", "WiFi/Ethernet"},
    {"00-18-31-", DevicePicture::Corvane, "Corvane", "Ethernet connected"},
    {"00-06-66-", DevicePicture::Vantix, "Vantix", "WiFi only option"},
    {"1c-ba-8c-", DevicePicture::Corvane, "Corvane", "Ethernet connected"},
    {"00-08-dc-", DevicePicture::Bridge, "Vantix/Mottlink/Brisquay?", "Ethernet connection"},
    {"a0-f3-c1-", DevicePicture::Corvane, "Corvane", "WiFi stick"},
}};

}  // namespace dz
