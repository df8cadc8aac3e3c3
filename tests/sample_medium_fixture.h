// A test that installs the sample product: its medium in D:\medium, and no trace of an earlier
// installation before or after.
#pragma once

#include <gtest/gtest.h>

#include "tests/support.h"

namespace zelph::test {

class SampleMediumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveMyTool();
        WriteSampleMedium(medium.Path());
    }
    void TearDown() override { RemoveMyTool(); }

    ScratchFolder medium{"D:\\medium"};
};

}  // namespace zelph::test
