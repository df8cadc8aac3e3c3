// One run of a product at a time: the lock is taken, waited for, and given up as the runs of
// other threads would meet it (a mutex is its owner thread's, so each run here is a thread).
#include "engine/platform/product_lock.h"

#include <windows.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/platform/run_log.h"
#include "engine/platform/sha256.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {
namespace {

using std::chrono::milliseconds;

// Takes the lock of `product` on a thread of its own, as another run would, and holds it until
// it is released.
class OtherRun {
public:
    explicit OtherRun(const std::string& product, InstallScope scope = InstallScope::Machine)
        : thread_([this, product, scope] {
              RunLog log;
              ProductLock lock(product, scope);
              taken_.set_value(lock.TakeTurn(milliseconds(0), log));
              released_.get_future().wait();
          })
    {
        holding_ = taken_.get_future().get();
    }
    ~OtherRun() { Release(); }
    bool Holding() const { return holding_; }
    void Release()
    {
        if (thread_.joinable()) {
            released_.set_value();
            thread_.join();
        }
    }

private:
    std::promise<bool> taken_;
    std::promise<void> released_;
    std::thread thread_;
    bool holding_ = false;
};

TEST(ProductLock, ASecondRunOfTheProductWaitsAndAnotherProductDoesNot)
{
    OtherRun first("Zelph Lock Demo");
    ASSERT_TRUE(first.Holding());
    RunLog log;
    ProductLock second("Zelph Lock Demo", InstallScope::Machine);
    EXPECT_FALSE(second.TakeTurn(milliseconds(100), log));
    EXPECT_TRUE(second.Waited());
    ProductLock other("Zelph Other Demo", InstallScope::Machine);
    EXPECT_TRUE(other.TakeTurn(milliseconds(0), log)) << "two products install side by side";
    EXPECT_FALSE(other.Waited());
    OtherRun own("Zelph Lock Demo", InstallScope::User);
    EXPECT_TRUE(own.Holding()) << "a user's own installation is another one";
    ProductLock ownAgain("zelph lock demo", InstallScope::User);
    EXPECT_FALSE(ownAgain.TakeTurn(milliseconds(0), log)) << "but one at a time too";
}

TEST(ProductLock, IsTakenOnceTheOtherRunHasEnded)
{
    OtherRun first("zelph lock demo");
    ASSERT_TRUE(first.Holding());
    RunLog log;
    ProductLock second("ZELPH LOCK DEMO", InstallScope::Machine);  // the same product, whatever the case
    EXPECT_FALSE(second.TakeTurn(milliseconds(0), log));
    first.Release();
    EXPECT_TRUE(second.TakeTurn(std::chrono::seconds(20), log));
    EXPECT_TRUE(second.Waited());
}

TEST(ProductLock, ObjectOfAnotherKindUnderItsNameHoldsItLikeARun)
{
    const std::string product = "Zelph Squatted Demo";
    const std::string name = "Global\\ZelphInstaller-" + Sha256Hex(ToUpper(product)).substr(0, 32);
    HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str());
    ASSERT_NE(squatter, nullptr) << SystemMessage(GetLastError());
    RunLog log;
    ProductLock lock(product, InstallScope::Machine);
    EXPECT_FALSE(lock.TakeTurn(milliseconds(300), log));
    CloseHandle(squatter);
}

}  // namespace
}  // namespace zelph
