/*
 * Parses the listener's standard output into the log. take() splits arriving bytes at line feeds
 * and carries an unfinished tail in partial_ to the next call. takeLine() parses each complete
 * line and records readiness, the end, probes, the addresses seen and the senders, with each
 * sender kept once per adapter, hardware address and IP through index_.
 */
#include "arp/heard.h"

#include "listen/listener_lines.h"

#include <climits>
#include <string_view>

namespace dz {

namespace {

// Maps each byte to one character as Latin-1, so any byte value converts.
QString text(const std::string &s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

void HeardLog::take(const QByteArray &bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        // Once a line exceeds kMaxListenerLine bytes, its buffered part is dropped and the rest up
        // to the next line feed is skipped; the whole line then counts once as refused.
        if (!overlong_) {
            partial_.append(bytes.constData() + start, end - start);
            if (partial_.size() > qsizetype(listen::kMaxListenerLine)) {
                overlong_ = true;
                partial_.clear();
            }
        }
        // Without a line feed, the piece stays in partial_ for the next call.
        if (lf < 0) break;
        if (overlong_)
            ++refused_;
        else
            takeLine(partial_);
        partial_.clear();
        overlong_ = false;
        start = lf + 1;
    }
}

void HeardLog::takeLine(const QByteArray &line)
{
    const auto parsed = listen::parseListenerLine(std::string_view(line.constData(), std::size_t(line.size())));
    if (!parsed) {
        ++refused_;
        return;
    }
    switch (parsed->kind) {
        case listen::LineKind::Ready:
            ready_ = true;
            return;
        case listen::LineKind::End:
            ended_ = true;
            return;
        case listen::LineKind::Probe:
            probed_.append(text(listen::ipv4Text(parsed->targetIp)));
            return;
        case listen::LineKind::Heard:
            break;
    }
    for (const listen::Ipv4 &ip : {parsed->senderIp, parsed->targetIp})
        if (!listen::isZero(ip) && seen_.size() < kMaxAddresses) seen_.insert(text(listen::ipv4Text(ip)));
    // A probe (sender 0.0.0.0) claims no address yet.
    if (listen::isZero(parsed->senderIp)) return;

    const QString adapter = text(parsed->adapter);
    const QString mac = text(listen::macText(parsed->senderMac));
    const QString ip = text(listen::ipv4Text(parsed->senderIp));
    const qint64 ms = qint64(parsed->ms);
    const bool reply = parsed->op == listen::ArpOp::Reply;
    const QString key = adapter + QLatin1Char(' ') + mac + QLatin1Char(' ') + ip;
    const auto known = index_.constFind(key);
    // A sender heard again keeps its first time and updates its last time, its frame count (held
    // at INT_MAX) and whether any of its frames was a reply.
    if (known != index_.cend()) {
        HeardSender &s = senders_[*known];
        s.lastMs = qMax(s.lastMs, ms);
        if (s.frames < INT_MAX) ++s.frames;
        s.replied = s.replied || reply;
        return;
    }
    // New senders past kMaxSenders are only counted, while known senders still update.
    if (senders_.size() >= kMaxSenders) {
        ++leftOut_;
        return;
    }
    index_.insert(key, int(senders_.size()));
    senders_.append(HeardSender{adapter, mac, ip, ms, ms, 1, reply});
}

}  // namespace dz
