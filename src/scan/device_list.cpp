/*
 * Defines the device list's six columns and appends rows to ListView1, one text per column after
 * the first.
 */
#include "scan/device_list.h"

namespace dz {

const DeviceColumn kDeviceColumns[6] = {
    {"", DeviceColumn::Left, 2646},         {"Device", DeviceColumn::Left, 4939},
    {"Status", DeviceColumn::Centre, 2469}, {"IP Address", DeviceColumn::Centre, 2999},
    {"Port", DeviceColumn::Centre, 2117},   {"Communication Option", DeviceColumn::Left, 5292},
};

void AddDevice(Form &form, DevicePicture IconIndex, const QString &Device, const QString &DeviceStatus,
               const QString &DeviceIP, const QString &DevicePort, const QString &ComOptionTxt)
{
    ListView *list = form.ListView1;
    list->setImageLists();
    // Column 0 gets no text, only the picture for IconIndex; the other five columns take the texts
    // in the order of kDeviceColumns.
    const int row = list->addRow(QString(), 1, pictureNumber(IconIndex));
    list->setSubItem(row, 1, Device);
    list->setSubItem(row, 2, DeviceStatus);
    list->setSubItem(row, 3, DeviceIP);
    list->setSubItem(row, 4, DevicePort);
    list->setSubItem(row, 5, ComOptionTxt);
}

}  // namespace dz
