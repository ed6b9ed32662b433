#include "support/test_support.h"

TEST(Console, Placeholder) {}
