// Tables of named cases for parameterised tests: a case type with a `name`
// member prints as its name in failure messages and in the test list, and
// `CaseName()` names each instance after its case.
//
//   INSTANTIATE_TEST_SUITE_P(Probe, ProbeCases, ::testing::ValuesIn(kCases), CaseName());
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace dz::test {

// A case type of a table: one with a `name` member (a C string or a
// std::string).
template <typename Case, typename = void>
struct IsNamedCase : std::false_type {
};
template <typename Case>
struct IsNamedCase<Case, std::void_t<decltype(std::string(std::declval<const Case &>().name))>> : std::true_type {
};

// Names each instance of a parameterised test after its case.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return std::string(info.param.name);
    }
};

}  // namespace dz::test

// The printer is found by argument-dependent lookup, so it is declared in the
// namespaces where the tables' case types live: dz::test and the test file's
// own unnamed namespace inside it.
#define DZ_NAMED_CASE_PRINTER                                                                 \
    template <typename Case, std::enable_if_t<::dz::test::IsNamedCase<Case>::value, int> = 0> \
    [[maybe_unused]] std::ostream &operator<<(std::ostream &os, const Case &c)                \
    {                                                                                         \
        return os << c.name;                                                                  \
    }

namespace dz::test {
DZ_NAMED_CASE_PRINTER
namespace {
DZ_NAMED_CASE_PRINTER
}  // namespace
}  // namespace dz::test
