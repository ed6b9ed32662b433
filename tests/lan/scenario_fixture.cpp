/*
 * Builds a scenario LAN for each test and loads stored scenarios, turning any build or load fault
 * into a recorded gtest failure so that the calling test can simply return.
 */
#include "lan/scenario_fixture.h"

namespace dz::test {

void ScenarioLanFixture::SetUp()
{
    DZ_REQUIRE_NAMESPACES();
}

bool ScenarioLanFixture::build(const Scenario &scenario)
{
    lan = std::make_unique<ScenarioLan>(scenario);
    if (lan->ok()) return true;
    ADD_FAILURE() << lan->error().toStdString();
    return false;
}

Scenario ScenarioLanFixture::loaded(const QString &name)
{
    Scenario s;
    QString error;
    if (!Scenario::load(name, s, error)) ADD_FAILURE() << error.toStdString();
    return s;
}

}  // namespace dz::test
