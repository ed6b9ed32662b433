/*
 * Builds the probe's case table and the helpers that load a case into a Form and spell out the
 * activity text it expects. arpRow turns one case entry into an ARP row by matching its MAC
 * against MacPrefixTable. setUpProbeCase copies a case's entries, its entry count and its custom
 * port into the form, and expectedActivity joins the case's log lines into the panel text. Each
 * case gives the ARP entries, the custom port text, the ports that listen and how they behave, and
 * the rows and log lines the probe must produce.
 */
#include "support/probe_cases.h"

#include "arp/identify.h"
#include "support/named_cases.h"

namespace dz::test {

// Fills an ARP row as the read would: known devices by their prefix.
ArpRow arpRow(const Entry &e)
{
    // Fields not set below keep ArpRow's defaults, which is how an entry with no known prefix
    // stays an unknown device.
    ArpRow row;
    row.IP = QString::fromLatin1(e.ip);
    row.MAC = QString::fromLatin1(e.mac);
    // The loop does not stop at a match, so when more than one prefix fits, the last one in
    // MacPrefixTable sets the row. The match is case-sensitive, so a case's MAC must be written in
    // the same letter case as the table's prefixes.
    for (const MacPrefix &p : MacPrefixTable) {
        if (row.MAC.startsWith(QLatin1String(p.prefix))) {
            row.IconIndex = p.iconIndex;
            row.Device = QString::fromLatin1(p.device);
            row.ComOption = QString::fromLatin1(p.comOption);
            // Every matching prefix sets -1 here; a row with no match keeps the default.
            row.IsKnownDevice = -1;
        }
    }
    return row;
}

// Converts the case's C strings one to one, keeping their order; an empty vector gives an empty
// list.
QStringList lines(const std::vector<const char *> &texts)
{
    QStringList l;
    for (const char *t : texts) l.append(QString::fromLatin1(t));
    return l;
}

#define TRY(host, port) "Trying to connect to " host " Port " port

const std::vector<ProbeCase> kProbeCases = {
    {"CorvaneAnswers",
     {{A, "00-18-31-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8001, Behaviour::Watch}, {A, 8002, Behaviour::Watch}},
     {"1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2"},
     {TRY("127.0.0.21", "80")}},
    {"CorvaneWifiStickAnswers",
     {{A, "a0-f3-c1-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8001, Behaviour::Watch}, {A, 8002, Behaviour::Watch}},
     {"1|Corvane|OK|127.0.0.21|80|WiFi stick", "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2"},
     {TRY("127.0.0.21", "80")}},
    {"CorvaneRefuses",
     {{A, "1c-ba-8c-00-00-21"}},
     nullptr,
     {},
     {"1|Corvane|Err Connect|127.0.0.21|80|Ethernet connected"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"VantixAnswers",
     {{A, "00-06-66-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"5|Vantix|OK|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80")}},
    {"VantixRefuses",
     {{A, "00-06-66-00-00-21"}},
     nullptr,
     {},
     {"5|Vantix|Err Connect|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"BridgeAnswers",
     {{A, "00-08-dc-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"2|Vantix/Mottlink/Brisquay?|OK|127.0.0.21|80|Ethernet connection"},
     {TRY("127.0.0.21", "80")}},
    {"BridgeSilent",
     {{"198.18.0.50", "00-08-dc-00-00-50"}},
     nullptr,
     {},
     {"2|Vantix/Mottlink/Brisquay?|Err Connect|198.18.0.50|80|Ethernet connection"},
     {TRY("198.18.0.50", "80"), TRY("198.18.0.50", "80") " .... FAIL!"}},
    {"NetworkSetupRefuses",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {},
     {"6|Vantix Network Setup|Err Connect|127.0.0.21|80|WiFi/Ethernet"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"RetryOnCustomPortFails",
     {{A, "00-06-66-00-00-21"}},
     "8080",
     {},
     {"5|Vantix|Err Connect|127.0.0.21|80/8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "80/8080") " .... FAIL!"}},
    {"RetryOnSilentCustomPortFails",
     {{"198.18.0.50", "00-06-66-00-00-50"}},
     "8080",
     {},
     {"5|Vantix|Err Connect|198.18.0.50|80/8080|WiFi only option"},
     {TRY("198.18.0.50", "80"), TRY("198.18.0.50", "8080"), TRY("198.18.0.50", "80/8080") " .... FAIL!"}},
    {"RetryOnCustomPortAnswers",
     {{A, "00-06-66-00-00-21"}},
     "8080",
     {{A, 8080, Behaviour::Hold}},
     {"5|Vantix|OK|127.0.0.21|8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080")}},
    // A custom port text that reads as a number but is not written as one:
    // the number used is what the rows and the log lines show.
    {"RetryOnACustomPortWithAnExponent",
     {{A, "00-06-66-00-00-21"}},
     "8.08e3",
     {{A, 8080, Behaviour::Hold}},
     {"5|Vantix|OK|127.0.0.21|8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080")}},
    {"RetryOnACustomPortWithASignFails",
     {{A, "00-06-66-00-00-21"}},
     "+8080",
     {},
     {"5|Vantix|Err Connect|127.0.0.21|80/8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "80/8080") " .... FAIL!"}},
    {"NetworkSetupWithVantixOnAFractionalCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080.4",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8080") "  ....OK"}},
    {"NetworkSetupWithVantixLateOnACustomPortWithABlank",
     {{A, "ac-cf-23-00-00-21"}},
     " 8080",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold, 4}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8899"), TRY("127.0.0.21", "8080")}},
    {"CustomPortOneIsNotRetried",
     {{A, "00-06-66-00-00-21"}},
     "1",
     {{A, 1, Behaviour::Watch}},
     {"5|Vantix|Err Connect|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"CustomPort65534IsNotRetried",
     {{A, "00-06-66-00-00-21"}},
     "65534",
     {{A, 65534, Behaviour::Watch}},
     {"5|Vantix|Err Connect|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"NetworkSetupWithVantixOn8000",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8000, Behaviour::Hold}, {A, 8899, Behaviour::Watch}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8000|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8000") "  ....OK"}},
    {"NetworkSetupWithVantixOn8899",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8899, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8899|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899")}},
    {"NetworkSetupWithVantixOnTheCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold}, {A, 8000, Behaviour::Watch}, {A, 8899, Behaviour::Watch}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8080") "  ....OK"}},
    {"NetworkSetupWithVantixLateOnTheCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold, 4}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8899"), TRY("127.0.0.21", "8080")}},
    {"NetworkSetupWithoutVantix",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet",
      "6|Vantix Network Setup|Err Connect|127.0.0.21|8899|WiFi/Ethernet"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899"),
      TRY("127.0.0.21", "8899") " ....FAIL!"}},
    {"NetworkSetupWithoutVantixOnAnyPortWithCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080",
     {{A, 80, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet",
      "6|Vantix Network Setup|Err Connect|127.0.0.21|8080|WiFi/Ethernet"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8899"), TRY("127.0.0.21", "8080"),
      TRY("127.0.0.21", "8080") " ....FAIL!"}},
    {"CorvaneWithAcCfInTheMiddleRunsTheChain",
     {{A, "00-18-31-ac-cf-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8001, Behaviour::Watch}, {A, 8002, Behaviour::Watch}, {A, 8899, Behaviour::Hold}},
     {"1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2",
      "5|Vantix|OK|127.0.0.21|8899|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899")}},
    {"CorvaneWithAcCfInTheMiddleFailsWithItsNewValues",
     {{A, "00-18-31-ac-cf-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2",
      "4|Vantix via Corvane|Err Connect|127.0.0.21|8899|Vantix via Corvane Com2"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899"),
      TRY("127.0.0.21", "8899") " ....FAIL!"}},
    {"DeviceThatFloods",
     {{A, "00-06-66-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Flood}},
     {"5|Vantix|OK|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80")}},
    {"DeviceThatResets",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Reset}, {A, 8000, Behaviour::Reset}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8000|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8000") "  ....OK"}},
    {"TwoDevicesInTableOrder",
     {{"127.0.0.1", "02-00-00-00-00-01"},
      {B, "00-06-66-00-00-22"},
      {"127.0.0.5", "02-00-00-00-00-05"},
      {A, "00-18-31-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {"127.0.0.1", 80, Behaviour::Watch}, {"127.0.0.5", 80, Behaviour::Watch}},
     {"5|Vantix|Err Connect|127.0.0.22|80|WiFi only option", "1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2"},
     {TRY("127.0.0.22", "80"), TRY("127.0.0.22", "80") " .... FAIL!", TRY("127.0.0.21", "80")}},
    {"NoKnownDevice",
     {{"127.0.0.1", "02-00-00-00-00-01"}, {A, "02-00-00-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Watch}},
     {},
     {}},
    {"CountZeroProbesAKnownEntryZero",
     {{A, "00-06-66-00-00-21"}, {B, "00-06-66-00-00-22"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {B, 80, Behaviour::Watch}},
     {"5|Vantix|OK|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80")},
     0},
    {"CountZeroWithAnUnknownEntryZero",
     {{A, "02-00-00-00-00-21"}, {B, "00-06-66-00-00-22"}},
     nullptr,
     {{A, 80, Behaviour::Watch}, {B, 80, Behaviour::Watch}},
     {},
     {},
     0},
};

// The form's ArpTable must hold at least as many rows as the case has entries; any rows past them
// keep whatever the form held before.
void setUpProbeCase(Form &form, const ProbeCase &c)
{
    for (size_t i = 0; i < c.entries.size(); ++i) form.ArpTable[i] = arpRow(c.entries[i]);
    // An arpCount of -1 means "use the number of entries". With 0, ArpCount is 0 while the table
    // still holds the rows, and the CountZero cases expect entry zero to be probed only when its
    // MAC is a known device.
    form.ArpCount = c.arpCount >= 0 ? c.arpCount : qint16(c.entries.size());
    // When customPort is null, chkNewPort and txtNewPort are left as the form had them. Otherwise
    // the text goes in verbatim, so " 8080", "+8080" or "8.08e3" reach the form unchanged and the
    // probe does the parsing.
    if (c.customPort) {
        form.chkNewPort->setValue(1);
        form.txtNewPort->setText(QString::fromLatin1(c.customPort));
    }
}

QString expectedActivity(const ProbeCase &c)
{
    QStringList logged = lines(c.log);
    // Every line, the last one included, ends with CR LF. For example, {"a", "b"} gives
    // "a\r\nb\r\n", and an empty log gives an empty string.
    for (QString &l : logged) l += QStringLiteral("\r\n");
    return logged.join(QString());
}

}  // namespace dz::test
