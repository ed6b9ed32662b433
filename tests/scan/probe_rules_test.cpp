// The probe's rules without a socket: the probe's case table run against a
// scripted connector that answers as the case's ports would, once for the
// normal probe and once for the quick one.  What only real sockets show
// (resets, floods, the silent deadline, one connection at a time) is tested
// in a namespace in tests/lan/probe_test.cpp.
#include "form/mem_form.h"
#include "scan/probe.h"
#include "support/probe_cases.h"
#include "support/test_support.h"

#include <mutex>

namespace dz::test {
namespace {

// The case's devices as a connector sees them: a port accepts when the case
// has it open by this attempt; an address or port the case does not list
// refuses (the silent address among them: the connector has no deadline).
class ScriptedDevices {
public:
    explicit ScriptedDevices(const ProbeCase &c) : case_(c) {}

    bool attempt(const QString &host, const QString &port)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++attempts_;
        for (const Port &p : case_.ports) {
            if (host != QLatin1String(p.host) || port != QString::number(p.port)) continue;
            if (p.opensAtAttempt > attempts_) continue;
            if (p.behaviour == Behaviour::Watch) watchedTried_.append(host + QLatin1Char(':') + port);
            return true;
        }
        return false;
    }
    ProbeConnector connector()
    {
        return {[this](Form &, const QString &host, const QString &port) { return attempt(host, port); },
                [this](const QString &host, const QString &port, int, const std::atomic<bool> &) {
                    return attempt(host, port);
                }};
    }
    // The ports that nothing may connect to but something did.
    QStringList watchedTried() const { return watchedTried_; }

private:
    const ProbeCase &case_;
    std::mutex mutex_;
    int attempts_ = 0;
    QStringList watchedTried_;
};

struct RulesCase {
    ProbeCase probe;
    bool quick;
};

void PrintTo(const RulesCase &c, std::ostream *os)
{
    *os << c.probe.name << (c.quick ? " (quick)" : "");
}

std::vector<RulesCase> rulesCases(bool quick)
{
    std::vector<RulesCase> cases;
    for (const ProbeCase &c : kProbeCases) cases.push_back({c, quick});
    return cases;
}

class ProbeRules : public FormTest, public ::testing::WithParamInterface<RulesCase> {};

TEST_P(ProbeRules, GiveTheTableRowsAndLogLines)
{
    const ProbeCase &c = GetParam().probe;
    MemForm form;
    form.env.mode.quick = GetParam().quick;
    setUpProbeCase(form, c);
    ScriptedDevices devices(c);

    ProbeDevicesThrough(form, devices.connector());

    EXPECT_EQ(deviceRows(*form.ListView1), lines(c.rows));
    if (c.arpCount == 0) {
        EXPECT_EQ(form.ArpCount, 1);  // an empty table is read as one entry
    }
    EXPECT_EQ(form.txtActivity->text(), expectedActivity(c));
    EXPECT_EQ(form.ListView1->toolTip(),
              c.rows.empty() ? QString() : QStringLiteral("Double click device to connect via browser"));
    EXPECT_EQ(devices.watchedTried(), QStringList());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

std::string caseName(const ::testing::TestParamInfo<RulesCase> &info)
{
    return std::string(info.param.probe.name);
}

INSTANTIATE_TEST_SUITE_P(Normal, ProbeRules, ::testing::ValuesIn(rulesCases(false)), caseName);
INSTANTIATE_TEST_SUITE_P(Quick, ProbeRules, ::testing::ValuesIn(rulesCases(true)), caseName);

}  // namespace
}  // namespace dz::test
