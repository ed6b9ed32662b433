// The device list: one row per device (or per port of a device) found.
#pragma once

#include "form/form.h"

namespace dz {

struct DeviceRow {
    DevicePicture IconIndex = DevicePicture::None;
    QString Device;
    QString DeviceStatus;
    QString DeviceIP;
    QString DevicePort;
    QString ComOptionTxt;
};

// Appends one row to ListView1.
void AddDevice(Form &form, DevicePicture IconIndex, const QString &Device, const QString &DeviceStatus,
               const QString &DeviceIP, const QString &DevicePort, const QString &ComOptionTxt);
inline void AddDevice(Form &form, const DeviceRow &row)
{
    AddDevice(form, row.IconIndex, row.Device, row.DeviceStatus, row.DeviceIP, row.DevicePort, row.ComOptionTxt);
}

// The list's columns: header text, alignment and relative width.
struct DeviceColumn {
    const char *header;
    enum Align { Left, Centre } align;
    int width;
};
extern const DeviceColumn kDeviceColumns[6];

}  // namespace dz
