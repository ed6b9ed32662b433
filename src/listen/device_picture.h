// The pictures of the device list, by name.  Their numbers are the image
// list's (picture n is element n - 1) and what the console's JSON gives as
// "icon".  Plain C++: the maker's prefix table, shared with the frame
// listener, names its pictures with it.
#pragma once

#include <array>
#include <cstdint>

namespace dz {

enum class DevicePicture : std::int16_t {
    None = 0,                 // no picture (an entry that is no maker device)
    Corvane = 1,              // a Corvane gateway
    Bridge = 2,               // an Ethernet bridge (Vantix/Mottlink/Brisquay)
    Generic = 3,              // a generic device
    SerialBehindGateway = 4,  // a serial device behind a gateway (Vantix via Corvane)
    Vantix = 5,               // a Vantix
    NetworkSetup = 6,         // a Vantix Network Setup module
};

// Every picture of the image list, in its order.
inline constexpr std::array<DevicePicture, 6> kDevicePictures = {
    DevicePicture::Corvane, DevicePicture::Bridge,       DevicePicture::Generic, DevicePicture::SerialBehindGateway,
    DevicePicture::Vantix,  DevicePicture::NetworkSetup,
};

// The picture's number as the image list and the JSON count it.
constexpr int pictureNumber(DevicePicture picture)
{
    return int(picture);
}

}  // namespace dz
