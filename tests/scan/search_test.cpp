#include "scan/search.h"

#include "support/test_support.h"

TEST(Search, Placeholder) {}
