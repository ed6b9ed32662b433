// What the program reads from the frame listener, on any bytes: the line
// parser, the log of senders, and the ARP frame decoder the listener uses.
#include "arp/heard.h"
#include "fuzz_support.h"
#include "listen/arp_wire.h"
#include "listen/listener_lines.h"

#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dz::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace dz;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    // A line that parses is exactly the line the listener writes for it.
    if (const auto line = listen::parseListenerLine(bytes)) {
        DZ_FUZZ_CHECK(bytes.size() <= listen::kMaxListenerLine);
        std::string written;
        switch (line->kind) {
            case listen::LineKind::Ready:
                written = listen::readyLine();
                break;
            case listen::LineKind::End:
                written = listen::endLine();
                break;
            case listen::LineKind::Probe:
                written = listen::probeLine(line->adapter, line->targetIp, line->ms);
                break;
            case listen::LineKind::Heard: {
                listen::ArpFrame f;
                f.op = line->op;
                f.senderMac = line->senderMac;
                f.senderIp = line->senderIp;
                f.targetIp = line->targetIp;
                written = listen::heardLine(line->adapter, f, line->ms);
                break;
            }
        }
        DZ_FUZZ_CHECK(written == std::string(bytes) + '\n');
    }

    // The whole input as the listener's output, in two pieces cut anywhere:
    // the same senders as in one piece, each valid, within the bound.
    HeardLog whole;
    whole.take(QByteArray(bytes.data(), qsizetype(size)));
    HeardLog cut;
    const size_t at = size ? data[0] % (size + 1) : 0;
    cut.take(QByteArray(bytes.data(), qsizetype(at)));
    cut.take(QByteArray(bytes.data() + at, qsizetype(size - at)));
    DZ_FUZZ_CHECK(whole.senders().size() == cut.senders().size());
    DZ_FUZZ_CHECK(whole.senders().size() <= HeardLog::kMaxSenders);
    for (qsizetype i = 0; i < whole.senders().size(); ++i) {
        const HeardSender &s = whole.senders().at(i);
        DZ_FUZZ_CHECK(s.mac == cut.senders().at(i).mac && s.ip == cut.senders().at(i).ip);
        DZ_FUZZ_CHECK(listen::parseMac(s.mac.toStdString()).has_value());
        DZ_FUZZ_CHECK(listen::parseIpv4(s.ip.toStdString()).has_value() && s.ip != QLatin1String("0.0.0.0"));
        DZ_FUZZ_CHECK(s.frames >= 1 && s.firstMs <= s.lastMs);
    }

    // A frame that decodes encodes back to its first 28 bytes.
    if (const auto frame = listen::decodeArp(data, size)) {
        const auto again = listen::encodeArp(*frame);
        DZ_FUZZ_CHECK(std::memcmp(again.data(), data, again.size()) == 0);
    }
    return 0;
}
