// Who is asked for administrator rights: judged against a fake of the token query, since Wine
// runs everything as an administrator; and what the built program asks of the system at start.
#include "engine/platform/elevation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"

namespace zelph {
namespace {

class FakeToken : public TokenQuery {
public:
    explicit FakeToken(bool elevated) : elevated_(elevated) {}
    bool Elevated() override { return elevated_; }

private:
    bool elevated_;
};

TEST(ElevationFor, OnlyAnInstallationForEveryUserAsksAndNeverTwice)
{
    const struct {
        InstallScope scope;
        bool elevated;
        bool startedElevated;
        ElevationStep step;
    } cases[] = {
        {InstallScope::Machine, true, false, ElevationStep::RunHere},
        {InstallScope::Machine, false, false, ElevationStep::StartElevated},
        // Started elevated and still not (a standard user where the system cannot ask): asking
        // again would start runs for ever.
        {InstallScope::Machine, false, true, ElevationStep::Refuse},
        {InstallScope::Machine, true, true, ElevationStep::RunHere},
        {InstallScope::User, false, false, ElevationStep::RunHere},
        {InstallScope::User, true, false, ElevationStep::RunHere},
        {InstallScope::User, false, true, ElevationStep::RunHere},
    };
    for (const auto& c : cases) {
        FakeToken token(c.elevated);
        EXPECT_EQ(ElevationFor(c.scope, c.startedElevated, token), c.step)
            << ScopeName(c.scope) << ", elevated " << c.elevated << ", started elevated " << c.startedElevated;
    }
}

// The program starts with the rights of whoever starts it: a per-user installation never meets
// the consent prompt, and the system's own setup detection does not elevate it either.
TEST(SetupManifest, AsksForTheInvokersRightsOnly)
{
    const std::string program = test::BuildFolder() + "\\Setup.exe";
    const HMODULE image = LoadLibraryExW(Wide(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << program;
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "the program carries its manifest";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    const std::string manifest(bytes, SizeofResource(image, found));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
}

}  // namespace
}  // namespace zelph
