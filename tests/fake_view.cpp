#include "tests/fake_view.h"

#include "engine/file_services.h"

namespace zelph::test {

void FakeView::LoadLogo(const std::string& path)
{
    ReadWholeFile(path);  // the real picture control fails the same way on a missing file
    logo = path;
}

}  // namespace zelph::test
