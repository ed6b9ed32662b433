/*
 * Identifies the maker's devices in ARP rows by hardware-address prefix and builds the advanced
 * view's address list and totals. IdentifyArpRow fills a matched row from its prefix entry, then
 * adds the vendor name and, for unmatched rows, a host name, and finally adds the list line.
 * Vendor names come from one registry kept on the form, created on first use.
 */
#include "arp/identify.h"

#include "arp/vendors.h"
#include "resolve/resolve.h"

namespace dz {

const MacPrefix *MatchingPrefix(const QString &mac)
{
    // The prefixes differ within their nine characters: at most one matches.
    for (const MacPrefix &entry : MacPrefixTable)
        if (mac.startsWith(QLatin1String(entry.prefix), Qt::CaseSensitive)) return &entry;
    return nullptr;
}

bool HostNamesWanted(const Form &form)
{
    return form.Check1->value() == 1 && form.optIncludeHostName->selected() == 0;
}

bool VendorNamesWanted(const Form &form)
{
    return form.vendorNamesWanted || form.Check1->value() == 1;
}

namespace {

VendorNames &namesOf(Form &form)
{
    // Created once and kept in form.vendors, so every later call reuses the same registry.
    if (!form.vendors) form.vendors = VendorNames::system();
    return *form.vendors;
}

}  // namespace

void StartVendorNames(Form &form)
{
    if (VendorNamesWanted(form)) namesOf(form).start();
}

QString VendorOf(Form &form, const QString &mac)
{
    const VendorRegistry &registry = namesOf(form).registry();
    // The notice is logged once per report flag, but the lookup still runs and returns whatever
    // the empty registry gives.
    if (registry.empty() && !form.report.noVendorListsTold) {
        form.report.noVendorListsTold = true;
        form.logActivity(QLatin1String(kNoVendorLists));
    }
    return registry.lookup(mac);
}

void AddAddressItem(Form &form, const QString &item)
{
    form.List2->addItem(item);
    // Field 1 of the tab-separated item is the hardware address; an item without one gets no tool
    // tip.
    const QString mac = item.section(QLatin1Char('\t'), 1, 1);
    if (mac.isEmpty()) return;
    const QString vendor = VendorOf(form, mac);
    // count() - 1 is the item just added.
    if (!vendor.isEmpty()) form.List2->setItemToolTip(form.List2->count() - 1, vendor);
}

void IdentifyArpRow(Form &form, ArpRow &row, const QString &ip, qint16 &deviceCount)
{
    // A lone tab stands for no hardware address, so such rows skip the prefix match and the vendor
    // lookup.
    const MacPrefix *entry = row.MAC != QLatin1String("\t") ? MatchingPrefix(row.MAC) : nullptr;
    if (entry) {
        row.IconIndex = entry->iconIndex;
        row.Device = QString::fromLatin1(entry->device);
        row.ComOption = QString::fromLatin1(entry->comOption);
        row.IsKnownDevice = -1;
        deviceCount = qint16(deviceCount + 1);
    }

    if (!form.ReadingIpConfig && VendorNamesWanted(form) && row.MAC != QLatin1String("\t"))
        row.Vendor = VendorOf(form, row.MAC);
    // Rows named by a prefix already have Device set, so only unmatched rows are looked up.
    if (HostNamesWanted(form) && row.Device.isEmpty()) {
        form.Text9->setText(ip);
        form.Text10->setText(QString());
        form.logActivity(QStringLiteral("Searching network host names."));
        // Text9 passes the address to ResolveHostName and Text10 returns the name; while reading
        // ipconfig no lookup runs, so Device takes the Text10 cleared above.
        if (!form.ReadingIpConfig) {
            DoEvents();
            ResolveHostName(form);
            DoEvents();
        }
        row.Device = form.Text10->text();
    }
    // The view as it is now, after the lookup and its events.
    if (!form.ReadingIpConfig && form.Check1->value() == 1) {
        AddAddressItem(form, row.IP + QLatin1Char('\t') + row.MAC + QStringLiteral("\t\t") + row.Device);
    }
}

void ReportArpTotals(Form &form, qint16 deviceCount)
{
    form.List2->addItem(QString());
    form.txtInfo->setText(QStringLiteral("Total IP addresses found: %1                Total Kestrova devices found: %2")
                              .arg(form.ArpCount)
                              .arg(deviceCount));
}

}  // namespace dz
