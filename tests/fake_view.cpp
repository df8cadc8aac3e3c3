/*
 * Keeps only the latest logo, overwriting the default name "(none)".
 */
#include "tests/fake_view.h"

namespace zelph::test {

void FakeView::LoadLogo(const std::string& name, const std::string& bytes)
{
    logo = name;
    logoBytes = bytes;
}

}  // namespace zelph::test
