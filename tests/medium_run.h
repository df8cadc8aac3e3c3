// What the installation's unit tests share: a run from a medium folder of its own (D:\medium),
// the setup window faked, and a step's failure read in its words.
#pragma once

#include <gtest/gtest.h>

#include "engine/install/installation.h"
#include "engine/medium/medium_source.h"
#include "tests/fake_view.h"
#include "tests/support.h"

namespace zelph::test {

class MediumRun : public ::testing::Test {
protected:
    MediumRun() { run.SetForm = &view; }

    ScratchFolder medium{"D:\\medium"};
    FakeView view;
    const FolderSource source{medium.Path()};
    Installation run{source};
};

}  // namespace zelph::test
