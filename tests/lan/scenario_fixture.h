// The base fixture of the tests in scenario LANs: skipped without namespaces
// (failed under CI=true).
#pragma once

#include "lan/scenario.h"
#include "support/test_support.h"

#include <memory>

namespace dz::test {

class ScenarioLanFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Makes `lan`; on a fault records a failure and returns false.
    bool build(const Scenario &scenario);
    // The stored scenario NAME; records a failure when it does not read.
    static Scenario loaded(const QString &name);

    std::unique_ptr<ScenarioLan> lan;
};

}  // namespace dz::test
